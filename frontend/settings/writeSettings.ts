import { settingsStore, type SettingsPatch } from "../foundation";

/** Writes one control's change; a failed write is not shown (this window keeps the change). */
export function writeSettings(patch: SettingsPatch): void {
  settingsStore
    .getState()
    .update(patch)
    .catch(() => {});
}
