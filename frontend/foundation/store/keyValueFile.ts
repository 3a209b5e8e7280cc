import { openStore, type StoreFile } from "../../platform";

/**
 * One window's handle on a JSON key-value file of the shell's store service. Every opening of one
 * file name, from either window, shares the service's in-memory copy and its `rid`. Its operations
 * are the platform's (a set is heard by every window watching the key, even when the value is
 * unchanged; a delete only when the key existed; a clear once per removed key).
 */
export interface KeyValueFile extends Omit<StoreFile, "onKeyChange"> {
  /**
   * Calls back with the key's new value (undefined once it is gone) on every change of it, and
   * whether this window made the change.
   */
  watchKey<T = unknown>(
    key: string,
    callback: (value: T | undefined, byThisWindow: boolean) => void,
  ): Promise<() => void>;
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
    copyAside: () => store.copyAside(),
    watchKey: <T>(key: string, callback: (value: T | undefined, byThisWindow: boolean) => void) =>
      store.onKeyChange<T>(key, callback),
  };
}
