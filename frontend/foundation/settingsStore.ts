import { createStore, type Store } from "./createStore";
import { deepMerge } from "./deepMerge";
import { loadKeyValueFile, type KeyValueFile } from "./keyValueFile";
import { defaultSettings, type SettingsPatch, type SettingsRecord } from "./settingsRecord";
import { createWritingFlag } from "./writingFlag";

export const settingsFileName = "settings.json";
export const settingsKey = "settings";

export interface SettingsStoreState {
  settings: SettingsRecord;
  /** False until `init` has read the file; true for the rest of the page's life. */
  loaded: boolean;
  /** Reads the record and follows the file from then on; does nothing once loaded. */
  init(): Promise<void>;
  /** Merges the patch into the settings at once, then writes the whole record (once `init` ran). */
  update(patch: SettingsPatch): Promise<void>;
  /** Empties settings.json (once `init` ran) and returns to the defaults. */
  resetAll(): Promise<void>;
}

export type SettingsStore = Store<SettingsStoreState>;

// One file handle and one writing flag per window: this module is loaded once per page.
let file: KeyValueFile | null = null;
const writing = createWritingFlag();

export const settingsStore: SettingsStore = createStore<SettingsStoreState>((set, get) => ({
  settings: defaultSettings,
  loaded: false,

  init: async () => {
    if (get().loaded) return;
    const opened = await loadKeyValueFile(settingsFileName);
    const stored = await opened.get(settingsKey);
    // Kept only once read: a window that could not read the file must not overwrite it.
    file = opened;
    set({ settings: deepMerge(defaultSettings, stored), loaded: true });
    // Laid over the defaults, not over this window's record; a cleared key means the defaults.
    await writing.watch(opened, settingsKey, (value) => {
      set({ settings: deepMerge(defaultSettings, value) });
    });
  },

  update: async (patch) => {
    const next = deepMerge(get().settings, patch);
    set({ settings: next });
    await writing.write(file, settingsKey, next);
  },

  resetAll: async () => {
    if (file) {
      await file.clear();
      await file.save();
    }
    set({ settings: defaultSettings });
  },
}));
