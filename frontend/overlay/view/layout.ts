// Sizes of the overlay's drawing, in CSS pixels (the window's logical pixels). The window itself
// never follows the scale: only the character box, the effect image and the bubble's line limit do.
import { characterColumnWidth, chatPanelWidth, overlayHeight } from "../overlayConstants";
import type { BubbleContent } from "./types";

export { characterColumnWidth, chatPanelWidth, overlayHeight };

/** Height of the bottom bar under the stage. */
export const bottomBarHeight = 48;
/** Padding above the stage's content. */
export const stageTopPadding = 8;
/** Padding under the bubble, room for its tail. */
export const bubbleHolderBottomPadding = 16;
/** Allowance for the bubble's own padding and borders. */
export const bubbleChrome = 24;
/** One line of bubble text (13 px at a line height of 1.625, rounded down). */
export const bubbleLineHeight = 21;

/** Upper bounds of the context menu's top-left corner. */
export const menuMaxLeft = 200;
export const menuMaxTop = 440;

/** Rounds half up (towards +infinity), as all the scaled sizes do; -2.5 gives -2. */
export function roundHalfUp(value: number): number {
  // The products below carry binary noise (400 x 1.15 = 459.99999999999994): clean it first.
  return Math.floor(Number(value.toFixed(6)) + 0.5);
}

/** Height of the character box: the pose image fills it. */
export function boxHeight(scale: number): number {
  return roundHalfUp(400 * scale);
}

/** How many lines the bubble may take above a box of this scale; never fewer than 2. */
export function lineLimit(scale: number): number {
  const room =
    overlayHeight - bottomBarHeight - stageTopPadding - bubbleHolderBottomPadding - boxHeight(scale) - bubbleChrome;
  return Math.max(2, Math.floor(room / bubbleLineHeight));
}

/** Where the effect image sits on the character box; `right` is negative, so it sticks out. */
export interface EffectBox {
  size: number;
  top: number;
  right: number;
}

export function effectBox(scale: number): EffectBox {
  return { size: roundHalfUp(64 * scale), top: roundHalfUp(8 * scale), right: roundHalfUp(-4 * scale) };
}

/** The context menu's top-left corner: only the upper bounds are clamped. */
export function menuPlacement(x: number, y: number): { left: number; top: number } {
  return { left: Math.min(x, menuMaxLeft), top: Math.min(y, menuMaxTop) };
}

/**
 * What the bubble holder shows: the spoken line wins; otherwise the pinned message, when it is
 * switched on and not empty; otherwise nothing.
 */
export function chooseBubble(
  bubbleText: string | null | undefined,
  showPinnedMessage: boolean,
  pinnedMessage: string,
): BubbleContent | null {
  if (bubbleText) return { text: bubbleText, pinned: false };
  if (showPinnedMessage && pinnedMessage !== "") return { text: pinnedMessage, pinned: true };
  return null;
}
