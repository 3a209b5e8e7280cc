// Props of the overlay's presentational components. OverlayWindow owns the state, the clocks and
// every pointer decision; these components only draw what they are given and hand events back.
// The interface only grows: fields are added, never renamed or removed.
import type { ComponentChildren, Ref, TargetedMouseEvent, TargetedPointerEvent } from "preact";

/** One entry of the overlay's right-click menu; labels are unique within a menu. */
export interface ContextMenuItem {
  label: string;
  onClick: () => void;
}

export interface ContextMenuProps {
  /** The pointer's page position at the right click (CSS pixels); the menu clamps it itself. */
  x: number;
  y: number;
  items: ContextMenuItem[];
  /** Called whenever the menu is to close: after an entry ran, or on a press outside the menu. */
  onClose: () => void;
}

export interface SpeechBubbleProps {
  text: string;
  /** The pinned-message variant (amber, with a pin before the text). */
  pinned?: boolean;
  /** The most lines the text may take; absent or 0 means no limit. */
  maxLines?: number;
}

/** What the bubble holder shows: a spoken line, or the pinned message. See `chooseBubble` in layout.ts. */
export interface BubbleContent {
  text: string;
  pinned: boolean;
}

export type PosePointerHandler = (event: TargetedPointerEvent<HTMLImageElement>) => void;
export type RootMouseHandler = (event: TargetedMouseEvent<HTMLDivElement>) => void;

/**
 * Everything the overlay draws once the character manifest is loaded. Before that the caller
 * renders nothing at all (not this component), so the window stays see-through.
 */
export interface OverlayViewProps {
  /** Address of the pose image; "" when no image can be named (the box keeps its height). */
  poseUrl: string;
  /** Address of the effect image drawn over the pose, or none. */
  effectUrl?: string | null;
  /**
   * False while her first pose is on its way: nothing of her (pose, bubble, effect) is drawn, so the
   * first frames show no empty picture box with its alternative text. Absent means ready.
   */
  poseReady?: boolean;
  /** The pose image has loaded and decoded a picture: it is ready to draw. */
  onPoseLoad?: () => void;
  /** The overlay's scale (settings, 0.6 to 1.15); sizes the character box, the effect and the line limit. */
  scale: number;
  /** The bubble to draw above the character, or none. The line limit is computed from `scale`. */
  bubble?: BubbleContent | null;

  /** Slot for the timer pill, first item of the bottom bar (the caller passes `<TimerPill />`). */
  timerPill?: ComponentChildren;
  /** The bottom bar's round buttons, in order: chat "💬", settings "⚙️", hide "🫥". */
  onChatToggle: () => void;
  onOpenSettings: () => void;
  onHide: () => void;

  /** Whether the docked chat panel is open; `chatPanel` is drawn right of the column only then. */
  chatOpen: boolean;
  chatPanel?: ComponentChildren;

  /** The context menu, drawn above everything while set. */
  menu?: ContextMenuProps | null;

  /** Root element (the whole window): right click and mouse moves. */
  onRootContextMenu?: RootMouseHandler;
  rootRef?: Ref<HTMLDivElement>;

  /** The pose image carries the hover and press handlers. */
  onPosePointerEnter?: PosePointerHandler;
  onPosePointerLeave?: PosePointerHandler;
  onPosePointerDown?: PosePointerHandler;
  onPosePointerMove?: PosePointerHandler;
  onPosePointerUp?: PosePointerHandler;
  poseRef?: Ref<HTMLImageElement>;
}

/** Inputs of `overlayMenuItems` (ContextMenu.tsx): the state the labels follow and the four actions. */
export interface OverlayMenuInputs {
  chatOpen: boolean;
  showPinnedMessage: boolean;
  onToggleChat: () => void;
  onTogglePinnedMessage: () => void;
  onOpenSettings: () => void;
  onHide: () => void;
}
