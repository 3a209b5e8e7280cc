import type { KeyValueFile } from "./keyValueFile";

/**
 * The writing flag of a store that follows its own key: it is up while one of the store's writes
 * (set or delete, then save) runs, and the store's watch drops every change that arrives meanwhile,
 * the echo of its own write as well as a change from the other window.
 *
 * The flag counts the writes under way rather than holding one boolean: with two writes in flight,
 * the end of the first must not let the late echo of its set overwrite the newer value that the
 * second is writing.
 */
export interface WritingFlag {
  /** True while a write of the store runs. */
  readonly up: boolean;
  /** Sets `key` to `value` and saves, with the flag up. Does nothing when `file` is null. */
  write(file: KeyValueFile | null, key: string, value: unknown): Promise<void>;
  /** Deletes `key` and saves, with the flag up. Does nothing when `file` is null. */
  remove(file: KeyValueFile | null, key: string): Promise<void>;
  /** Watches `key`, dropping the changes that arrive while the flag is up. */
  watch<T = unknown>(file: KeyValueFile, key: string, callback: (value: T | undefined) => void): Promise<() => void>;
}

export function createWritingFlag(): WritingFlag {
  let writes = 0;

  const raised = async (file: KeyValueFile | null, step: (file: KeyValueFile) => Promise<unknown>) => {
    if (!file) return;
    writes += 1;
    try {
      await step(file);
      await file.save();
    } finally {
      writes -= 1;
    }
  };

  return {
    get up() {
      return writes > 0;
    },
    write: (file, key, value) => raised(file, (f) => f.set(key, value)),
    remove: (file, key) => raised(file, (f) => f.delete(key)),
    watch: <T>(file: KeyValueFile, key: string, callback: (value: T | undefined) => void) =>
      file.watchKey<T>(key, (value) => {
        if (writes > 0) return;
        callback(value);
      }),
  };
}
