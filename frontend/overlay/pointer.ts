// How the overlay answers the pointer: hover, press, drag by the character, click, right click and
// activity for the sleep check.
import type { CharacterStore } from "../character";
import type { PlatformWindow } from "../platform";
import {
  clickReactionMs,
  draggingReactionMs,
  dragThresholdPx,
  hoverReactionMs,
  hoverSpacingMs,
} from "./overlayConstants";

export interface PagePoint {
  x: number;
  y: number;
}

interface PointerLike {
  button: number;
  clientX: number;
  clientY: number;
}

interface MenuRequest {
  clientX: number;
  clientY: number;
  preventDefault(): void;
}

export interface PointerOptions {
  character: CharacterStore;
  /** The overlay window, moved by the system once a press becomes a drag. */
  window: PlatformWindow;
  /**
   * Where the page-wide move and release listeners go while a press is tracked, and the listener that
   * notes the pointer's activity.
   */
  page: EventTarget;
  /** Opens the context menu at a page point. */
  openMenu: (point: PagePoint) => void;
  now?: () => number;
}

export interface PointerController {
  /** The pointer entered the pose image. */
  poseEnter(): void;
  /** A button went down on the pose image. */
  posePress(event: PointerLike): void;
  /** A context-menu request anywhere over the screen's root. */
  rootContextMenu(event: MenuRequest): void;
  /** Ends any tracking (the screen goes away). */
  stop(): void;
}

const primaryButton = 0;

/**
 * The activity clock needs one move a second at most: after a move is noted, moves go unheard for this
 * long, with no listener at all, so that the engine hands them to no script.
 */
export const activityQuietMs = 1000;

export function createPointerController({
  character,
  window,
  page,
  openMenu,
  now = Date.now,
}: PointerOptions): PointerController {
  let lastHoverReactionAt = 0;
  let pressOrigin: PagePoint | null = null;
  let activityTimer: ReturnType<typeof setTimeout> | null = null;
  let stopped = false;

  // A move anywhere over the page is activity (it also wakes her). The listener takes one move and goes
  // away until the quiet time is over.
  function onActivity() {
    page.removeEventListener("mousemove", onActivity);
    character.getState().touch();
    activityTimer = setTimeout(listenForActivity, activityQuietMs);
  }
  function listenForActivity() {
    activityTimer = null;
    if (!stopped) page.addEventListener("mousemove", onActivity);
  }
  listenForActivity();

  const stopTracking = () => {
    pressOrigin = null;
    page.removeEventListener("pointermove", onMove);
    page.removeEventListener("pointerup", onRelease);
  };

  function onMove(event: Event) {
    if (!pressOrigin) return;
    const { clientX, clientY } = event as PointerEvent;
    if (Math.hypot(clientX - pressOrigin.x, clientY - pressOrigin.y) <= dragThresholdPx) return;
    stopTracking();
    character.getState().react("dragging", draggingReactionMs);
    window.startDragging().catch(() => {});
  }

  function onRelease() {
    if (!pressOrigin) return;
    stopTracking();
    const state = character.getState();
    // A click first dismisses a held reaction; only a click with nothing held reacts.
    if (!state.release()) state.react("click_react", clickReactionMs);
  }

  return {
    poseEnter() {
      character.getState().touch();
      const state = character.getState();
      const at = now();
      if (state.current() === "idle" && at - lastHoverReactionAt >= hoverSpacingMs) {
        lastHoverReactionAt = at;
        state.react("hover", hoverReactionMs);
      }
    },
    posePress(event) {
      if (event.button !== primaryButton) return;
      character.getState().touch();
      stopTracking();
      pressOrigin = { x: event.clientX, y: event.clientY };
      page.addEventListener("pointermove", onMove);
      page.addEventListener("pointerup", onRelease);
    },
    rootContextMenu(event) {
      event.preventDefault();
      openMenu({ x: event.clientX, y: event.clientY });
    },
    stop() {
      stopped = true;
      stopTracking();
      page.removeEventListener("mousemove", onActivity);
      if (activityTimer !== null) clearTimeout(activityTimer);
      activityTimer = null;
    },
  };
}
