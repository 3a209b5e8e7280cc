// The exchange with the web service's chat endpoint, and how a reply is spoken.
import { isRecord } from "../foundation";
import type { ChatMessage } from "./chatMessage";

export const chatPath = "/api/chat";
/** The newest turns offered to each request. */
export const requestTurns = 12;
/** The most of a reply the speech bubble shows, in UTF-16 code units. */
export const spokenReplyLimit = 140;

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

/** Reads a 2xx answer of the chat endpoint; the fields it lacks or mistypes read as null. */
export function readChatAnswer(answer: unknown): ChatAnswer {
  const body = isRecord(answer) ? answer : {};
  return {
    reply: typeof body.reply === "string" ? body.reply : null,
    credits: typeof body.credits === "number" && Number.isFinite(body.credits) ? body.credits : null,
  };
}

/**
 * The line the character speaks for a reply: the reply itself up to 140 code units, else its first
 * 140 and "…". A cut that would fall between the two halves of a surrogate pair (an emoji outside
 * the basic plane) keeps the pair out whole rather than showing half of it.
 */
export function spokenLine(reply: string): string {
  if (reply.length <= spokenReplyLimit) return reply;
  let end = spokenReplyLimit;
  const last = reply.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end -= 1;
  return `${reply.slice(0, end)}…`;
}
