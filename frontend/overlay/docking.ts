// The docked chat panel widens the window to the right; near the monitor's right edge the window is
// first pulled left so that the panel stays on screen.
import { logToShell } from "../foundation";
import type { Monitor, PlatformWindow, Position } from "../platform";
import { failureText } from "./failureText";
import { characterColumnWidth, chatPanelWidth, overlayHeight } from "./overlayConstants";

/** The window's logical width with the chat open or closed. */
export function dockingWidth(chatOpen: boolean): number {
  return chatOpen ? characterColumnWidth + chatPanelWidth : characterColumnWidth;
}

/**
 * The physical x the window must move to so that `width` logical pixels fit on the monitor, or null
 * when it may stay. The monitor's full bounds count; the window is never pushed left of the monitor.
 */
export function chatClampX(
  window: Position,
  monitor: Monitor | null,
  scaleFactor: number,
  width: number,
): number | null {
  if (!monitor) return null;
  const limit = monitor.position.x + monitor.size.width - Math.floor(width * scaleFactor + 0.5);
  return window.x > limit ? Math.max(monitor.position.x, limit) : null;
}

/** One pass of the resize: the clamp (opening only), then the size with resizing briefly allowed. */
export async function resizeForChat(window: PlatformWindow, chatOpen: boolean): Promise<void> {
  const width = dockingWidth(chatOpen);
  if (chatOpen) {
    const [position, monitor, scaleFactor] = await Promise.all([
      window.outerPosition(),
      window.currentMonitor(),
      window.scaleFactor(),
    ]);
    const x = chatClampX(position, monitor, scaleFactor, width);
    if (x !== null) await window.setPosition(x, position.y);
  }
  await window.setResizable(true);
  await window.setSize(width, overlayHeight);
  await window.setResizable(false);
}

export interface ChatDocking {
  /** Resizes for this value of `chatOpen`, after any pass still running. */
  follow(chatOpen: boolean): void;
  /**
   * No further value is followed. A window left wide is narrowed to the character column (the screen
   * went away with the chat open: at sign-out the card would stand in a 700 px window).
   */
  stop(): void;
}

/** The passes of one window, shared by every docking of it: a new mount's and an old one's take turns. */
interface Lane {
  running: boolean;
  queued: boolean | null;
}

const lanes = new Map<string, Lane>();

/**
 * Runs the passes one at a time, per window. Values that arrive while a pass runs wait, and only the
 * newest of them runs next, so the window always ends at the width of the last value, whichever
 * docking (an unmounted screen's, the next mount's) gave it.
 */
export function createChatDocking(window: PlatformWindow): ChatDocking {
  let lane = lanes.get(window.label);
  if (!lane) {
    lane = { running: false, queued: null };
    lanes.set(window.label, lane);
  }
  const mine = lane;
  let stopped = false;
  let last: boolean | null = null;

  const drain = async () => {
    mine.running = true;
    while (mine.queued !== null) {
      const chatOpen = mine.queued;
      mine.queued = null;
      try {
        await resizeForChat(window, chatOpen);
      } catch (error) {
        logToShell("error", `chat resize: ${failureText(error)}`);
      }
    }
    mine.running = false;
  };
  const queue = (chatOpen: boolean) => {
    mine.queued = chatOpen;
    if (!mine.running) void drain();
  };

  return {
    follow(chatOpen) {
      if (stopped) return;
      last = chatOpen;
      queue(chatOpen);
    },
    stop() {
      if (stopped) return;
      stopped = true;
      if (last === true) queue(false);
    },
  };
}
