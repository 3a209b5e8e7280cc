import { openStore } from "../platform";

/**
 * One window's handle on a JSON key-value file of the shell's store service. Every opening of one
 * file name, from either window, shares the service's in-memory copy and its `rid`.
 */
export interface KeyValueFile {
  readonly rid: number;
  readonly path: string;
  /** The stored value; undefined when the key is absent, null when it holds null. */
  get<T = unknown>(key: string): Promise<T | undefined>;
  /** Holds the value at once; every window watching the key hears of it, even when unchanged. */
  set(key: string, value: unknown): Promise<void>;
  /** True when the key existed (and only then do watchers hear of it). */
  delete(key: string): Promise<boolean>;
  /** Removes every key; watchers of each removed key hear undefined once. */
  clear(): Promise<void>;
  /** Writes the whole in-memory content to disk now. */
  save(): Promise<void>;
  /** Calls back with the key's new value (undefined once it is gone) on every change of it. */
  watchKey<T = unknown>(key: string, callback: (value: T | undefined) => void): Promise<() => void>;
}

/** Opens a file of the application's data folder by its bare name. */
export async function loadKeyValueFile(path: string): Promise<KeyValueFile> {
  const store = await openStore(path);
  return {
    rid: store.rid,
    path: store.path,
    get: <T>(key: string) => store.get<T>(key),
    set: (key, value) => store.set(key, value),
    delete: (key) => store.delete(key),
    clear: () => store.clear(),
    save: () => store.save(),
    watchKey: <T>(key: string, callback: (value: T | undefined) => void) => store.onKeyChange<T>(key, callback),
  };
}
