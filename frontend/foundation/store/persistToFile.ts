import { logToShell } from "../logToShell";
import { loadKeyValueFile, type KeyValueFile } from "./keyValueFile";
import { createWritingFlag } from "./writingFlag";

export interface PersistOptions<T> {
  /** The file's bare name in the application's data folder, such as "alarms.json". */
  fileName: string;
  /**
   * The key the store keeps its value under; a function when the key moves (the focus tally's key is
   * the UTC date), asked again at every call that is not given a key.
   */
  key: string | (() => string);
  /** How a stored value is taken: called with the key's value, undefined when the key is absent. */
  take: (stored: unknown) => T;
}

/**
 * One store's value in a key-value file, for one window. Each store module makes one at module
 * level, so every window holds its own file handle and writing flag:
 *
 * - `open` opens the file and reads the key; the handle is kept only once that read succeeded, so a
 *   window that could not read the file never overwrites it. Until then `write`, `remove` and
 *   `clear` do nothing, and the store's change stands in memory only.
 * - `write` and `remove` change the key and then save the file, with the writing flag up for both
 *   steps (a count of the writes under way). A failure reaches the caller; the flag comes down anyway.
 * - `follow` watches the key, once per window. While the flag is up it drops the echoes of the
 *   store's own writes (see ./writingFlag.ts); every other change, the other window's above all, is
 *   handed to the store, taken as `open` takes it, with the stored value beside it (undefined when
 *   the key was deleted or the file cleared). What the store does with it is the store's own rule.
 */
export interface PersistedValue<T> {
  readonly fileName: string;
  /** The key as of now. */
  readonly key: string;
  /** This window's handle on the file; null until `open` (or `connect`) has succeeded. */
  readonly file: KeyValueFile | null;
  /** True while a write or removal of this store runs. */
  readonly writing: boolean;
  /** Opens the file, reads `key` (default: the store's key) and keeps the handle; resolves with the value taken. */
  open(key?: string): Promise<T>;
  /** Opens the file and keeps the handle without reading anything (a store that reads later or never). */
  connect(): Promise<KeyValueFile>;
  /** Reads `key` (default: the store's key) from the open file, taken; undefined when the file is not open. */
  read(key?: string): Promise<T | undefined>;
  /** Starts following the key (see above); a second call, once the first registered, changes nothing. */
  follow(onChange: (value: T, stored: unknown) => void): Promise<void>;
  /** Sets `key` (default: the store's key) to `value` and saves, with the writing flag up. */
  write(value: T, key?: string): Promise<void>;
  /** Deletes the store's key and saves, with the writing flag up. */
  remove(): Promise<void>;
  /** Removes every key of the file and saves; the writing flag stays down, so every window hears it. */
  clear(): Promise<void>;
  /**
   * The open file held entries the store left out (`what` says which): keeps the file's content beside
   * it before a write drops them (once: the same content is not copied twice) and writes one error
   * line with the file's name, `what` and where the content is. A copy that fails is said in the line.
   */
  keepAside(what: string): Promise<void>;
}

export function persistToFile<T>(options: PersistOptions<T>): PersistedValue<T> {
  const { fileName, take } = options;
  const currentKey = typeof options.key === "function" ? options.key : () => options.key as string;
  let file: KeyValueFile | null = null;
  const flag = createWritingFlag();
  let following: Promise<unknown> | null = null;

  return {
    fileName,
    get key() {
      return currentKey();
    },
    get file() {
      return file;
    },
    get writing() {
      return flag.up;
    },

    open: async (key = currentKey()) => {
      const opened = await loadKeyValueFile(fileName);
      const value = take(await opened.get(key));
      file = opened;
      return value;
    },

    connect: async () => {
      const opened = await loadKeyValueFile(fileName);
      file = opened;
      return opened;
    },

    read: async (key = currentKey()) => (file ? take(await file.get(key)) : undefined),

    follow: async (onChange) => {
      if (!file) return;
      if (!following) {
        // The key of a moving key is fixed when the watch starts.
        const watching = flag.watch(file, currentKey(), (stored) => onChange(take(stored), stored));
        following = watching;
        // A watch that could not be registered may be started again.
        watching.catch(() => {
          if (following === watching) following = null;
        });
      }
      await following;
    },

    write: (value, key = currentKey()) => flag.write(file, key, value),

    remove: () => flag.remove(file, currentKey()),

    clear: async () => {
      if (!file) return;
      await file.clear();
      await file.save();
    },

    keepAside: async (what) => {
      if (!file) return;
      let kept: string;
      try {
        const { copy, keptBefore } = await file.copyAside();
        kept = keptBefore ? `its content was kept before as ${copy}` : `its content was kept as ${copy}`;
      } catch (error) {
        kept = `its content could not be kept aside: ${typeof error === "string" ? error : String(error)}`;
      }
      logToShell("error", `${fileName}: ${what}; ${kept}`);
    },
  };
}
