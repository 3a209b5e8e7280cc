// Where the overlay window stands: the saved place at start, and every move saved once it settles.
import type { SettingsPatch } from "../foundation";
import type { PlatformWindow, Position } from "../platform";
import { moveSaveDelayMs } from "./overlayConstants";

/** Moves the window to the saved outer position (physical pixels) when both coordinates are set. */
export function applySavedPosition(window: PlatformWindow, saved: { x: number; y: number }): void {
  if (saved.x >= 0 && saved.y >= 0) window.setPosition(saved.x, saved.y).catch(() => {});
}

/**
 * Saves the window's position `moveSaveDelayMs` after its last move, so a drag writes once with
 * the final place. Returns the stop: the pending save is dropped and the subscription ended.
 */
export function saveMoves(window: PlatformWindow, update: (patch: SettingsPatch) => Promise<void>): () => void {
  let pending: ReturnType<typeof setTimeout> | null = null;
  let stopped = false;
  let unlisten: (() => void) | null = null;

  const onMove = ({ x, y }: Position) => {
    if (stopped) return;
    if (pending !== null) clearTimeout(pending);
    pending = setTimeout(() => {
      pending = null;
      update({ overlay: { x, y } }).catch(() => {});
    }, moveSaveDelayMs);
  };

  window.onMoved(onMove).then(
    (stop) => {
      if (stopped) stop();
      else unlisten = stop;
    },
    () => {},
  );

  return () => {
    stopped = true;
    if (pending !== null) clearTimeout(pending);
    pending = null;
    unlisten?.();
    unlisten = null;
  };
}
