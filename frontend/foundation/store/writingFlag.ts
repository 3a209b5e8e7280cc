import type { KeyValueFile } from "./keyValueFile";

/**
 * The writing flag of a store that follows its own key: it is up while one of the store's writes
 * (set or delete, then save) runs, and the store's watch drops the echoes of those writes meanwhile.
 *
 * Only this window's own echoes are dropped, and only of the kind under way: a value while a set
 * runs, a removal while a delete runs. A change made by the other window, or a removal this store did
 * not ask for (a clear of the file), is always handed on. Once such a change was handed on while
 * writes ran, the echoes that follow are handed on too, until the writes have ended: the file then
 * holds whichever write the service took last, and the watch ends on what the file ends on.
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
  /** Watches `key`, dropping the echoes of this store's writes that arrive while the flag is up. */
  watch<T = unknown>(file: KeyValueFile, key: string, callback: (value: T | undefined) => void): Promise<() => void>;
}

export function createWritingFlag(): WritingFlag {
  let sets = 0;
  let removals = 0;
  // A change from elsewhere was handed on while writes ran.
  let overtaken = false;

  const raised = async (
    file: KeyValueFile | null,
    kind: "set" | "removal",
    step: (file: KeyValueFile) => Promise<unknown>,
  ) => {
    if (!file) return;
    if (kind === "set") sets += 1;
    else removals += 1;
    try {
      await step(file);
      await file.save();
    } finally {
      if (kind === "set") sets -= 1;
      else removals -= 1;
      if (sets + removals === 0) overtaken = false;
    }
  };

  return {
    get up() {
      return sets + removals > 0;
    },
    write: (file, key, value) => raised(file, "set", (f) => f.set(key, value)),
    remove: (file, key) => raised(file, "removal", (f) => f.delete(key)),
    watch: <T>(file: KeyValueFile, key: string, callback: (value: T | undefined) => void) =>
      file.watchKey<T>(key, (value, byThisWindow) => {
        const echo = byThisWindow && (value === undefined ? removals : sets) > 0;
        if (echo && !overtaken) return;
        if (!echo && sets + removals > 0) overtaken = true;
        callback(value);
      }),
  };
}
