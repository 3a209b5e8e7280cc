// The character overlay: the screen of every window but the settings window.
export { OverlayWindow } from "./OverlayWindow";
