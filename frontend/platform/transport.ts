// How the page's client reaches a shell: one call is the JSON text of {cmd, args}, answered by the
// JSON text of an outcome; events arrive as {event, payload} envelopes. The real transport sits on
// the bridge object the shell injects before the page's scripts run; tests use the memory shell.
import { mainWindowLabel } from "./windowLabels";

export interface EventEnvelope {
  event: string;
  payload: unknown;
}

export type EventHandler = (envelope: EventEnvelope) => void;

export interface Transport {
  /** The label of the window this page runs in. */
  readonly label: string;
  /** Sends one call; resolves with the JSON text of `{ok, value}` or `{ok: false, error}`. */
  post(message: string): Promise<string>;
  /** Where the shell's events go; null stops delivery to this page. */
  setEventHandler(handler: EventHandler | null): void;
}

/** The object the shell defines on `window` at document start. */
export interface TovuBridge {
  label: string;
  post(message: string): Promise<string>;
  dispatch(envelope: EventEnvelope): void;
  onEvent: EventHandler | null;
}

declare global {
  interface Window {
    __tovuBridge?: TovuBridge;
  }
}

export const BRIDGE_UNAVAILABLE = "the shell bridge is not available: the page runs outside the Tovu shell";

export function bridgeTransport(bridge: TovuBridge): Transport {
  return {
    label: bridge.label,
    post: (message) => bridge.post(message),
    setEventHandler: (handler) => {
      bridge.onEvent = handler;
    },
  };
}

/** Stands in when the page was opened outside the shell: every call fails with one clear text. */
export function detachedTransport(): Transport {
  return {
    // Outside the shell the page counts as the main window.
    label: mainWindowLabel,
    post: () => Promise.resolve(JSON.stringify({ ok: false, error: BRIDGE_UNAVAILABLE })),
    setEventHandler: () => {},
  };
}

/** The transport of this page: the shell's bridge when present, else the detached stand-in. */
export function defaultTransport(): Transport {
  const bridge = typeof window === "undefined" ? undefined : window.__tovuBridge;
  return bridge ? bridgeTransport(bridge) : detachedTransport();
}
