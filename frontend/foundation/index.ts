// The front-end foundation: the store primitive, key-value files and the writing flag, the settings
// record and store, the web service client and the shell helpers.
//
// One copy per window. Each window runs its own page, so every module variable (a store's file handle,
// its writing flag, `notifyUser`'s permission answer) exists once per window, and the stores of the two
// windows meet only through the key-value files. Keep that shape in every store that follows a file:
// module-level `let file: KeyValueFile | null` set by `init` once the read succeeded, one
// `createWritingFlag()` per store, writes through `writing.write`/`writing.remove`, the watch through
// `writing.watch`.
//
// Tests simulate two windows in one JS realm by loading a fresh copy of the modules per window:
// `openWindow(shell, "main", () => import("./settingsStore"))` (see ./testWindow.ts) resets the module
// registry, points that copy's platform client at the window's transport of the memory shell and
// returns the freshly imported modules, so that both windows share the shell's files but nothing else.
// Import a window's modules only inside that callback; a value imported at the top of a test file is
// yet another copy (compare records such as `defaultSettings` with toEqual, not toBe).
// `AppRoot` is left out of this index: only main.tsx mounts it, and the screens it imports use this index.

export { createStore, type GetState, type Listener, type SetState, type StateCreator, type Store, type StoreApi } from "./createStore";
export { loadKeyValueFile, type KeyValueFile } from "./keyValueFile";
export { createWritingFlag, type WritingFlag } from "./writingFlag";
export { deepMerge, isRecord } from "./deepMerge";
export {
  defaultSettings,
  type AiSettings,
  type OverlaySettings,
  type PomodoroSettings,
  type PrivacySettings,
  type SettingsPatch,
  type SettingsRecord,
} from "./settingsRecord";
export { settingsFileName, settingsKey, settingsStore, type SettingsStore, type SettingsStoreState } from "./settingsStore";
export { serviceConfig, type ServiceConfig } from "./serviceConfig";
export { apiRequest, offlineMessage, ServiceError, type ApiRequestOptions } from "./apiRequest";
export { notifyUser } from "./notifyUser";
export { logToShell } from "./logToShell";
export { openUrl } from "./openUrl";
