// The character overlay: the screen of every window but the settings window.
export { OverlayWindow } from "./OverlayWindow";
export { followInputRegion, takesPointerAttribute } from "./inputRegion";
