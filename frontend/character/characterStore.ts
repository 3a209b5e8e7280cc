import { createViewStore, type Store } from "../foundation";
import type { CharacterState } from "./manifest";
import { pickReactionLine } from "./reactionLines";

/** A speech bubble. Each new bubble takes the next id of its store, from 1; ids are never reused. */
export interface Bubble {
  text: string;
  id: number;
}

export interface CharacterStoreState {
  /** The standing state, drawn when no reaction runs. */
  base: CharacterState;
  /** The state of a running timed reaction or of a held one; drawn instead of `base`. */
  override: CharacterState | null;
  /** True while a held reaction lasts; only `release` ends it. */
  hold: boolean;
  bubble: Bubble | null;
  /** Milliseconds since the epoch of the last recorded pointer activity. */
  lastActivityAt: number;

  setBase(state: CharacterState): void;
  /** Shows `state` for `durationMs`, with `text` (or a line of the state's own) in the bubble. */
  react(state: CharacterState, durationMs?: number, text?: string): void;
  /** Shows `state`, and `text` when non-empty, until `release`. */
  holdReact(state: CharacterState, text?: string): void;
  /** Ends a hold; false (and nothing changes) when there was none. */
  release(): boolean;
  say(text: string, durationMs?: number): void;
  clearBubble(): void;
  /** Records pointer activity (at most once a second) and wakes a sleeping character. */
  touch(): void;
  /** The state to draw. */
  current(): CharacterState;
}

export type CharacterStore = Store<CharacterStoreState>;

const defaultReactMs = 2000;
const minReactionLineMs = 2500;
const defaultSayMs = 4000;
const touchGranularityMs = 1000;

type Timer = ReturnType<typeof setTimeout>;

/** A fresh character store with its own bubble counter and timers. */
export function createCharacterStore(): CharacterStore {
  let lastBubbleId = 0;
  // At most one of each is pending; they never wait on each other.
  let overrideTimer: Timer | null = null;
  let bubbleTimer: Timer | null = null;

  const cancelOverrideTimer = () => {
    if (overrideTimer !== null) clearTimeout(overrideTimer);
    overrideTimer = null;
  };
  const cancelBubbleTimer = () => {
    if (bubbleTimer !== null) clearTimeout(bubbleTimer);
    bubbleTimer = null;
  };
  const nextBubble = (text: string): Bubble => ({ text, id: ++lastBubbleId });

  return createViewStore<CharacterStoreState>((set, get) => ({
    base: "idle",
    override: null,
    hold: false,
    bubble: null,
    lastActivityAt: Date.now(),

    setBase(state) {
      set({ base: state });
    },

    react(state, durationMs = defaultReactMs, text) {
      if (get().hold) return;
      cancelOverrideTimer();
      set({ override: state });
      const line = text !== undefined ? text : pickReactionLine(state);
      if (line) get().say(line, Math.max(durationMs, minReactionLineMs));
      overrideTimer = setTimeout(() => {
        overrideTimer = null;
        set({ override: null });
      }, durationMs);
    },

    holdReact(state, text) {
      cancelOverrideTimer();
      cancelBubbleTimer();
      set({ override: state, hold: true, bubble: text ? nextBubble(text) : null });
    },

    release() {
      if (!get().hold) return false;
      cancelOverrideTimer();
      cancelBubbleTimer();
      set({ hold: false, override: null, bubble: null });
      return true;
    },

    say(text, durationMs = defaultSayMs) {
      if (get().hold) return;
      cancelBubbleTimer();
      set({ bubble: nextBubble(text) });
      bubbleTimer = setTimeout(() => {
        bubbleTimer = null;
        set({ bubble: null });
      }, durationMs);
    },

    clearBubble() {
      cancelBubbleTimer();
      set({ bubble: null });
    },

    touch() {
      const now = Date.now();
      const { base, lastActivityAt } = get();
      const patch: Partial<CharacterStoreState> = {};
      if (now - lastActivityAt > touchGranularityMs) patch.lastActivityAt = now;
      if (base === "sleepy") patch.base = "idle";
      // Called on every mouse move: leave the state (and its listeners) alone when nothing changed.
      if (Object.keys(patch).length > 0) set(patch);
    },

    current() {
      const { override, base } = get();
      return override ?? base;
    },
  }));
}

/** This window's character. */
export const characterStore: CharacterStore = createCharacterStore();
