import { getAllWindows, settingsWindowLabel } from "../platform";

/** Shows the settings window and then gives it the focus; nothing when there is no such window. */
export async function openSettingsWindow(): Promise<void> {
  const windows = await getAllWindows();
  const settings = windows.find((window) => window.label === settingsWindowLabel);
  if (!settings) return;
  await settings.show();
  await settings.setFocus();
}
