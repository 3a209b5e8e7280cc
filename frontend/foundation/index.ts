// The front-end foundation: the store primitive and its view hook, key-value files, the writing flag
// and the helper that keeps a store's value in a file, the settings record and store, the web
// service client and the shell helpers.
//
// One copy per window. Each window runs its own page, so every module variable (a store's file handle,
// its writing flag, `notifyUser`'s permission answer) exists once per window, and the stores of the two
// windows meet only through the key-value files. A store that keeps a value in a file makes one
// `persistToFile({ fileName, key, take })` at module level and goes through it for opening, reading,
// following and writing (see ./store/persistToFile.ts). Tests load a page per window with
// `openWindow` from `platform/testing`.

export {
  createStore,
  type GetState,
  type Listener,
  type SetState,
  type StateCreator,
  type StoreApi,
} from "./store/createStore";
export { createViewStore, useStore, withSelectorHook, type Store } from "./store/useStore";
export { loadKeyValueFile, type KeyValueFile } from "./store/keyValueFile";
export { createWritingFlag, type WritingFlag } from "./store/writingFlag";
export { persistToFile, type PersistedValue, type PersistOptions } from "./store/persistToFile";
export { deepMerge, isRecord } from "./deepMerge";
export { localDateKey, pad2 } from "./dayKeys";
export {
  defaultSettings,
  type AiSettings,
  type OverlaySettings,
  type PomodoroSettings,
  type PrivacySettings,
  type SettingsPatch,
  type SettingsRecord,
} from "./settingsRecord";
export {
  settingsFileName,
  settingsKey,
  settingsStore,
  type SettingsStore,
  type SettingsStoreState,
} from "./settingsStore";
export { serviceConfig, type ServiceConfig } from "./serviceConfig";
export {
  answerBodyLimit,
  apiRequest,
  offlineMessage,
  requestTimeLimitMs,
  ServiceError,
  type ApiRequestOptions,
} from "./apiRequest";
export { notifyUser } from "./notifyUser";
export { logToShell } from "./logToShell";
export { ErrorBoundary, screenFailedText, type ErrorBoundaryProps } from "./ErrorBoundary";
export { openUrl } from "./openUrl";
export { flushBeforeQuit, flushPendingWritesEvent, pendingWritesFlushedEvent } from "./pendingWrites";
