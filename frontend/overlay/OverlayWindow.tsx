// Stands in until the character overlay is built.
export function OverlayWindow() {
  return <div data-screen="overlay" />;
}
