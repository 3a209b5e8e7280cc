import type { BubbleContent } from "./types";

export function boxHeight(scale: number): number {
  return Math.floor(400 * scale + 0.5);
}

export function chooseBubble(_bubbleText: string | null | undefined, _showPinned: boolean, _pinned: string): BubbleContent | null {
  return null;
}
