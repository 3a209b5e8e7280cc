// The exchange with the web service's chat endpoint, and how a reply is spoken.
import { isRecord } from "../foundation";
import type { ChatMessage } from "./chatMessage";

export const chatPath = "/api/chat";
/** The newest turns offered to each request. */
export const requestTurns = 12;
/** The most of a reply the speech bubble shows, in UTF-16 code units. */
export const spokenReplyLimit = 140;
/**
 * The most of a turn kept (in the list, in chat.json and in each request), in UTF-16 code units: the
 * chat input takes no more, and a reply or a message that is longer is cut there. With the newest 12
 * turns at this bound, a request stays one the service takes, whatever came before it.
 */
export const turnLimit = 8000;

export interface ChatRequestBody {
  system: string;
  messages: Array<{ role: string; content: string }>;
}

/**
 * The request for a conversation that ends with the new user turn: the persona, then the newest 12
 * turns, oldest first, less the "system" ones (dropped after the 12 were taken), each as its role
 * and content only.
 */
export function chatRequestBody(system: string, messages: readonly ChatMessage[]): ChatRequestBody {
  return {
    system,
    messages: messages
      .slice(-requestTurns)
      .filter((message) => message.role !== "system")
      .map(({ role, content }) => ({ role, content })),
  };
}

export interface ChatAnswer {
  /** The reply, when the answer carried one as a text. */
  reply: string | null;
  /** The balance after this message, when the answer carried it as a number. */
  credits: number | null;
}

/**
 * Reads a 2xx answer of the chat endpoint; the fields it lacks or mistypes read as null, and so does
 * an empty reply, which would be an empty bubble and nothing said.
 */
export function readChatAnswer(answer: unknown): ChatAnswer {
  const body = isRecord(answer) ? answer : {};
  return {
    reply: typeof body.reply === "string" && body.reply !== "" ? body.reply : null,
    credits: typeof body.credits === "number" && Number.isFinite(body.credits) ? body.credits : null,
  };
}

/**
 * `text` up to `limit` code units, else its first `limit` and "…". A cut that would fall between the
 * two halves of a surrogate pair (an emoji outside the basic plane) keeps the pair out whole rather
 * than showing half of it.
 */
export function cutText(text: string, limit: number): string {
  if (text.length <= limit) return text;
  let end = limit;
  const last = text.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end -= 1;
  return `${text.slice(0, end)}…`;
}

/** The line the character speaks for a reply: the reply itself up to 140 code units, else cut there. */
export function spokenLine(reply: string): string {
  return cutText(reply, spokenReplyLimit);
}

/** A turn's text as the conversation keeps it: up to 8,000 code units, else cut there like the spoken line. */
export function keptTurn(text: string): string {
  return cutText(text, turnLimit);
}
