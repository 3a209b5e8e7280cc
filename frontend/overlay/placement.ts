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
 * Where the window opens when no place is saved: the 360 by 600 window in the middle of the work area
 * of `monitor` (its whole bounds where the system gives no work area), physical pixels.
 */
export function defaultPlace(monitor: Monitor, scaleFactor: number): Position {
  const area = monitor.workArea ?? monitor;
  return {
    x: area.position.x + Math.round((area.size.width - characterColumnWidth * scaleFactor) / 2),
    y: area.position.y + Math.round((area.size.height - overlayHeight * scaleFactor) / 2),
  };
}

/** The window's default place on the monitor it is on (the first one when the system names none), or null with no monitor. */
export async function defaultPlaceOf(window: PlatformWindow): Promise<Position | null> {
  const [current, scaleFactor] = await Promise.all([window.currentMonitor(), window.scaleFactor()]);
  const monitor = current ?? (await window.availableMonitors())[0] ?? null;
  return monitor ? defaultPlace(monitor, scaleFactor) : null;
}

/**
 * Saves the window's position `moveSaveDelayMs` after its last move, so a drag writes once with
 * the final place; a quit in between writes it at once. A move for which `skip` says true is not
 * saved and drops the save pending before it. Returns the stop: the pending save is dropped and the
 * subscription ended.
 */
export function saveMoves(
  window: PlatformWindow,
  update: (patch: SettingsPatch) => Promise<void>,
  skip: (position: Position) => boolean = () => false,
): () => void {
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
    pending = null;
    if (skip({ x, y })) return;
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
 * applied, every move is saved, and a place reset elsewhere (the settings window writes the "no
 * place") moves the window to its default place at once. That move is not saved, so the settings
 * keep the "no place" until the window is moved again. Returns the stop.
 */
export function followSavedPlace(
  window: PlatformWindow,
  settings: Pick<SettingsStore, "getState" | "subscribe">,
): () => void {
  const record = settings.getState().settings;
  let last: Position = record.overlay;
  // The default place the window was sent to, until it is seen moving somewhere else.
  let resetTo: Position | null = null;
  let stopped = false;

  void applySavedPosition(window, record.overlay);
  const stopMoves = saveMoves(
    window,
    (patch) => settings.getState().update(patch),
    (position) => {
      if (resetTo && position.x === resetTo.x && position.y === resetTo.y) return true;
      resetTo = null;
      return false;
    },
  );

  const stopSettings = settings.subscribe((state) => {
    const place = state.settings.overlay;
    const before = last;
    last = place;
    if (place.x !== -1 || place.y !== -1 || (before.x === -1 && before.y === -1)) return;
    void (async () => {
      const target = await defaultPlaceOf(window);
      if (!target || stopped) return;
      resetTo = target;
      await window.setPosition(target.x, target.y);
    })().catch(() => {
      // The window stays where it is.
    });
  });

  return () => {
    stopped = true;
    stopSettings();
    stopMoves();
  };
}
