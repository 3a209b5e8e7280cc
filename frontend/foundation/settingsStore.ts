import { deepMerge } from "./deepMerge";
import { defaultSettings, type SettingsPatch, type SettingsRecord } from "./settingsRecord";
import { persistToFile } from "./store/persistToFile";
import { takeStoredSettings } from "./storedSettings";
import { createViewStore, type Store } from "./store/useStore";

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

// Laid over the defaults, not over this window's record; a missing or cleared key means the defaults,
// and a stored field of the wrong kind or out of its range its default.
const settingsFile = persistToFile<SettingsRecord>({
  fileName: settingsFileName,
  key: settingsKey,
  take: takeStoredSettings,
});

export const settingsStore: SettingsStore = createViewStore<SettingsStoreState>((set, get) => ({
  settings: defaultSettings,
  loaded: false,

  init: async () => {
    if (get().loaded) return;
    set({ settings: await settingsFile.open(), loaded: true });
    await settingsFile.follow((settings) => set({ settings }));
  },

  update: async (patch) => {
    const next = deepMerge(get().settings, patch);
    set({ settings: next });
    await settingsFile.write(next);
  },

  resetAll: async () => {
    await settingsFile.clear();
    set({ settings: defaultSettings });
  },
}));
