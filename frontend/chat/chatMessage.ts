import { isRecord } from "../foundation";

export type ChatRole = "user" | "assistant" | "system";

/** One turn of the conversation. */
export interface ChatMessage {
  /** A random version-4 UUID, lower-case and hyphenated; identifies the turn in lists. */
  id: string;
  /** "user" or "assistant" for every turn this app makes; "system" turns are never sent. */
  role: ChatRole;
  /** The user's trimmed message, or the reply exactly as it arrived. */
  content: string;
  /** When the turn was made: ISO-8601 in UTC with milliseconds and "Z". */
  createdAt: string;
}

export function newChatMessage(role: "user" | "assistant", content: string): ChatMessage {
  return { id: crypto.randomUUID(), role, content, createdAt: new Date().toISOString() };
}

const roles: ReadonlySet<unknown> = new Set(["user", "assistant", "system"]);

function isChatMessage(value: unknown): value is ChatMessage {
  return (
    isRecord(value) &&
    typeof value.id === "string" &&
    roles.has(value.role) &&
    typeof value.content === "string" &&
    typeof value.createdAt === "string"
  );
}

/** The conversation as chat.json holds it, with how many of its entries were not turns. */
export interface StoredMessages {
  messages: ChatMessage[];
  /** Entries left out; a value that is no list at all counts as one. */
  leftOut: number;
}

/**
 * The conversation as chat.json holds it under "messages". The file is the user's and may have been
 * edited or damaged: a missing key or null is no history, any other value that is not a list is left
 * out whole, and a list keeps only its well-formed turns (the rest are left out, never repaired), and
 * of turns sharing an id only the first, since the id names a turn in lists. Each kept turn is copied
 * with its four fields only.
 */
export function takeStoredMessages(stored: unknown): StoredMessages {
  if (stored === undefined || stored === null) return { messages: [], leftOut: 0 };
  if (!Array.isArray(stored)) return { messages: [], leftOut: 1 };
  const seen = new Set<string>();
  const messages: ChatMessage[] = [];
  for (const value of stored) {
    if (!isChatMessage(value) || seen.has(value.id)) continue;
    seen.add(value.id);
    const { id, role, content, createdAt } = value;
    messages.push({ id, role, content, createdAt });
  }
  return { messages, leftOut: stored.length - messages.length };
}
