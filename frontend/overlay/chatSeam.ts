// Where the chat plugs into the overlay. Until the conversation store and its panel exist, the
// overlay only keeps its own `chatOpen` flag (the window still docks and undocks for it) and these
// two stand in for them.
import type { ComponentChildren } from "preact";

/** Starts the conversation store with the user's keep-history choice (chatStore.init(keep)). */
export async function initChatHistory(_keep: boolean): Promise<void> {}

/** The docked chat panel; `onClose` is what its close button calls. */
export function chatPanel(_onClose: () => void): ComponentChildren {
  return null;
}
