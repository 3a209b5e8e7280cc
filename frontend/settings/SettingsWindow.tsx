// Stands in until the settings screens are built.
export function SettingsWindow() {
  return <div data-screen="settings" />;
}
