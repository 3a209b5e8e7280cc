// Placeholder root until the screens land: shows which window this is.
export function AppRoot() {
  const label = (window as unknown as { __tovuBridge?: { label: string } }).__tovuBridge?.label ?? "main";
  return <div class="p-4 text-sm">Tovu · {label}</div>;
}
