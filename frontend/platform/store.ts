import type { BridgeClient, Unlisten } from "./client";

/** One key-value file of the shell's store service, as this page holds it. */
export interface StoreFile {
  /** The service's handle: the same for one file name in every window, for the whole process. */
  readonly rid: number;
  readonly path: string;
  /** undefined: the key is absent; null: the key holds JSON null. */
  get<T = unknown>(key: string): Promise<T | undefined>;
  set(key: string, value: unknown): Promise<void>;
  /** True when the key existed. */
  delete(key: string): Promise<boolean>;
  clear(): Promise<void>;
  save(): Promise<void>;
  /**
   * Keeps a copy of the file's content as it is now beside it ("NAME.corrupt-...", as an unreadable
   * file is kept), once: when a copy with the same content is there already, no other is made.
   */
  copyAside(): Promise<KeptCopy>;
  /**
   * Every change of this file's key, from any window; undefined when the key no longer exists.
   * `byThisWindow` is true when this page's window made the change.
   */
  onKeyChange<T = unknown>(key: string, cb: (value: T | undefined, byThisWindow: boolean) => void): Promise<Unlisten>;
}

/** What `store.copy_aside` answers: the copy's file name, and whether it was there before. */
export interface KeptCopy {
  copy: string;
  keptBefore: boolean;
}

/** The payload of "store-change", sent to every listening window for every change of every file. */
export interface StoreChange {
  path: string;
  rid: number;
  key: string;
  exists: boolean;
  value?: unknown;
  /** The label of the window whose call made the change. */
  window?: string;
}

export const STORE_CHANGE_EVENT = "store-change";

interface StoredEntry {
  exists: boolean;
  value?: unknown;
}

/** A handle belongs to the client (and so the shell) that opened it. */
export async function openBridgeStore(client: BridgeClient, path: string): Promise<StoreFile> {
  const rid = await client.invoke<number>("store.load", { path });
  return {
    rid,
    path,
    get: async <T>(key: string) => {
      const entry = await client.invoke<StoredEntry>("store.get", { rid, key });
      if (!entry.exists) return undefined;
      return (entry.value === undefined ? null : entry.value) as T;
    },
    set: async (key, value) => {
      await client.invoke("store.set", { rid, key, value });
    },
    delete: (key) => client.invoke<boolean>("store.delete", { rid, key }),
    clear: async () => {
      await client.invoke("store.clear", { rid });
    },
    save: async () => {
      await client.invoke("store.save", { rid });
    },
    copyAside: () => client.invoke<KeptCopy>("store.copy_aside", { rid }),
    onKeyChange: <T>(key: string, cb: (value: T | undefined, byThisWindow: boolean) => void) =>
      client.listen<StoreChange>(STORE_CHANGE_EVENT, (change) => {
        if (change.rid !== rid || change.key !== key) return;
        const value = change.exists ? ((change.value === undefined ? null : change.value) as T) : undefined;
        cb(value, change.window === client.label);
      }),
  };
}
