export { SpeechBubble } from "./SpeechBubble";
export { ContextMenu, overlayMenuItems } from "./ContextMenu";
export { OverlayView } from "./OverlayView";
export * from "./layout";
export type * from "./types";
