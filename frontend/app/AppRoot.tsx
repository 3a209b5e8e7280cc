import { useLayoutEffect, useState } from "preact/hooks";
import { SignInGate } from "../account";
import { ErrorBoundary } from "../foundation";
import { followInputRegion, OverlayWindow } from "../overlay";
import { currentWindowLabel, getCurrentWindow, settingsWindowLabel } from "../platform";
import { SettingsWindow } from "../settings";

/** On the document's root element of the settings window: an opaque, selectable, scrolling page. */
export const settingsWindowClass = "settings-window";

/**
 * The page's root: the settings screens in the window labelled "settings", the overlay elsewhere,
 * each behind the sign-in gate, so a window shows its screen only while a session exists, and each
 * inside an error boundary.
 */
export function AppRoot() {
  // A window's label never changes, so the screen is chosen once.
  const [label] = useState(currentWindowLabel);
  const isSettings = label === settingsWindowLabel;
  useLayoutEffect(() => {
    if (isSettings) document.documentElement.classList.add(settingsWindowClass);
  }, [isSettings]);
  // The overlay lets the pointer through wherever it draws nothing that takes it, the sign-in card included.
  useLayoutEffect(() => (isSettings ? undefined : followInputRegion(getCurrentWindow(), document.body)), [isSettings]);
  // A screen (or the sign-in card) that throws while it draws leaves a line of its own, never a blank window.
  const name = isSettings ? "settings" : "overlay";
  return (
    <ErrorBoundary name="sign-in">
      <SignInGate>
        <ErrorBoundary name={name}>{isSettings ? <SettingsWindow /> : <OverlayWindow />}</ErrorBoundary>
      </SignInGate>
    </ErrorBoundary>
  );
}
