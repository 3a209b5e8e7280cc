// The settings window's screen: a column of tabs (General, Character, Focus Timer, Alarms, AI, About)
// and one section per tab. Every control writes at once through the stores; the overlay follows the
// settings and alarm files through its own key watches.
export { SettingsWindow } from "./SettingsWindow";
export { SettingsRow, type SettingsRowProps } from "./SettingsRow";
export { creditConfig, settingsInputClass, settingsTabs, type SettingsTab } from "./settingsConstants";
