// Where the overlay window stands: the saved place at start, and every move saved once it settles.
import { flushBeforeQuit, type SettingsPatch, type SettingsStore } from "../foundation";
import type { Monitor, PlatformWindow, Position, Rect } from "../platform";
import { moveSaveDelayMs, poseAspect } from "./overlayConstants";
import { bottomBarHeight, boxHeight, characterColumnWidth, overlayHeight } from "./view";

/** The saved place (outer top-left, physical pixels; (-1, -1) is unset) and the character's scale. */
export interface SavedPlace {
  x: number;
  y: number;
  scale?: unknown;
}

/**
 * Whether the saved place is the settings' "no place", (-1, -1), or holds no usable coordinates. Any
 * other place counts, negative ones included: a monitor left of or above the primary one has them.
 */
export function isNoPlace({ x, y }: Position): boolean {
  if (typeof x !== "number" || typeof y !== "number" || !Number.isFinite(x) || !Number.isFinite(y)) return true;
  return x === -1 && y === -1;
}

/** The character box within the window, in logical pixels from the window's top-left corner. */
export function characterBox(scale: number): Rect {
  const height = boxHeight(scale);
  const width = height * poseAspect;
  return {
    position: { x: (characterColumnWidth - width) / 2, y: overlayHeight - bottomBarHeight - height },
    size: { width, height },
  };
}

function overlaps(a: Rect, b: Rect): boolean {
  return (
    a.position.x < b.position.x + b.size.width &&
    b.position.x < a.position.x + a.size.width &&
    a.position.y < b.position.y + b.size.height &&
    b.position.y < a.position.y + a.size.height
  );
}

/**
 * Whether the character box of a window whose outer top-left is `place` (physical pixels) meets the
 * work area of at least one monitor (its whole bounds where the system gives no work area).
 */
export function placeMeetsAMonitor(place: Position, scaleFactor: number, scale: number, monitors: Monitor[]): boolean {
  const box = characterBox(scale);
  const physical: Rect = {
    position: { x: place.x + box.position.x * scaleFactor, y: place.y + box.position.y * scaleFactor },
    size: { width: box.size.width * scaleFactor, height: box.size.height * scaleFactor },
  };
  return monitors.some((monitor) => overlaps(physical, monitor.workArea ?? monitor));
}

function scaleOf(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? value : 1;
}

/**
 * Moves the window to the saved outer position (physical pixels) when a place is saved and the
 * character would be seen there: a place whose character box meets no monitor's work area (a
 * monitor removed, a resolution lowered) is not used, and the window stays where the system opened
 * it. When the monitors cannot be read the saved place is used as it is.
 */
export async function applySavedPosition(window: PlatformWindow, saved: SavedPlace): Promise<void> {
  if (isNoPlace(saved)) return;
  try {
    const [monitors, scaleFactor] = await Promise.all([window.availableMonitors(), window.scaleFactor()]);
    if (monitors.length > 0 && !placeMeetsAMonitor(saved, scaleFactor, scaleOf(saved.scale), monitors)) return;
  } catch {
    // Nothing to judge by: the place is used.
  }
  await window.setPosition(saved.x, saved.y).catch(() => {});
}

/**
 * Saves the window's position `moveSaveDelayMs` after its last move, so a drag writes once with
 * the final place; a quit in between writes it at once. Returns the stop: the pending save is
 * dropped and the subscription ended.
 */
export function saveMoves(window: PlatformWindow, update: (patch: SettingsPatch) => Promise<void>): () => void {
  let pending: { timer: ReturnType<typeof setTimeout>; place: Position } | null = null;
  let stopped = false;
  let unlisten: (() => void) | null = null;

  const saveNow = async () => {
    if (pending === null) return;
    clearTimeout(pending.timer);
    const { x, y } = pending.place;
    pending = null;
    await update({ overlay: { x, y } }).catch(() => {});
  };
  const stopFlush = flushBeforeQuit(saveNow);

  const onMove = ({ x, y }: Position) => {
    if (stopped) return;
    if (pending !== null) clearTimeout(pending.timer);
    pending = { timer: setTimeout(() => void saveNow(), moveSaveDelayMs), place: { x, y } };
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
    stopFlush();
    if (pending !== null) clearTimeout(pending.timer);
    pending = null;
    unlisten?.();
    unlisten = null;
  };
}

/**
 * The window's place for one mount of the overlay, once the settings are loaded: the saved place is
 * applied and every move is saved. The place is read this once: a reset in the settings window
 * (which writes the "no place") leaves the running window where it stands, her next move saves a
 * real place again, and only a start with no move in between opens her where the system puts her.
 * Returns the stop.
 */
export function followSavedPlace(window: PlatformWindow, settings: Pick<SettingsStore, "getState">): () => void {
  void applySavedPosition(window, settings.getState().settings.overlay);
  return saveMoves(window, (patch) => settings.getState().update(patch));
}
