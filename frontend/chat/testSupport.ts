// Test support for the chat: a page per window of a memory shell with its own chat, character and
// account stores, and a web service answered by the test through a stubbed fetch.
import { vi } from "vitest";
import { openWindow, type MemoryShell } from "../platform/testing";
import type { ChatMessage } from "./chatMessage";
import type { ChatRequestBody } from "./chatExchange";

export const token = "0123abcd";

/** A fresh page in window `label`: its own chat store (file handle, flags), character and account stores. */
export function loadChatPage(shell: MemoryShell, label = "main") {
  return openWindow(shell, label, async () => {
    const [chat, { characterStore }, { authStore }, { settingsStore, defaultSettings }] = await Promise.all([
      import("./chatStore"),
      import("../character"),
      import("../account"),
      import("../foundation"),
    ]);
    // The overlay's start-up connects the character; so does every page here.
    chat.setChatCharacter(() => characterStore.getState());
    const signIn = (credits: number | null = null) =>
      authStore.setState({ status: "signedIn", session: { token, user: { id: "u1" } }, credits });
    return { ...chat, characterStore, authStore, settingsStore, settings: defaultSettings, signIn };
  });
}

export type ChatPage = Awaited<ReturnType<typeof loadChatPage>>;

export interface ServiceRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  /** The request body's JSON text, as sent. */
  text: string;
  body: ChatRequestBody;
  /** Answers with this status and JSON body (a text is sent as it is). */
  respond(status: number, body?: unknown): void;
  /** No answer at all, as when the network is down. */
  drop(): void;
}

/**
 * The web service: every request waits in `requests` until the test answers it, unless `answer`
 * is set, which then answers each one at once.
 */
export function fakeService() {
  const requests: ServiceRequest[] = [];
  const service = {
    requests,
    answer: null as null | ((request: ServiceRequest) => void),
    get last(): ServiceRequest {
      const request = requests.at(-1);
      if (!request) throw new Error("no request reached the service");
      return request;
    },
  };
  vi.stubGlobal(
    "fetch",
    vi.fn(
      (url: string, init: RequestInit = {}) =>
        new Promise<Response>((resolve, reject) => {
          const text = typeof init.body === "string" ? init.body : "";
          const request: ServiceRequest = {
            url,
            method: init.method ?? "GET",
            headers: { ...(init.headers as Record<string, string>) },
            text,
            body: text ? JSON.parse(text) : null,
            respond: (status, body) =>
              resolve(
                new Response(typeof body === "string" ? body : body === undefined ? "" : JSON.stringify(body), {
                  status,
                }),
              ),
            drop: () => reject(new TypeError("Failed to fetch")),
          };
          requests.push(request);
          service.answer?.(request);
        }),
    ),
  );
  return service;
}

export type FakeService = ReturnType<typeof fakeService>;

/** Answers every request with a reply naming the last user turn, and the balance going down from `credits`. */
export function replyEach(service: FakeService, credits = 10) {
  service.answer = (request) => {
    credits -= 1;
    const asked = request.body.messages.at(-1)?.content ?? "";
    request.respond(200, { reply: `답: ${asked}`, credits });
  };
}

let counter = 0;

/** A stored turn, as chat.json holds them. */
export function turn(role: ChatMessage["role"], content: string): ChatMessage {
  counter += 1;
  const id = `00000000-0000-4000-8000-${String(counter).padStart(12, "0")}`;
  return { id, role, content, createdAt: new Date(Date.UTC(2026, 2, 2, 0, 0, counter % 60)).toISOString() };
}

/** `n` alternating turns, "m1" to "mn". */
export function conversation(n: number): ChatMessage[] {
  return Array.from({ length: n }, (_, i) => turn(i % 2 === 0 ? "user" : "assistant", `m${i + 1}`));
}

/** The list under "messages" in the service's copy of chat.json. */
export const storedMessages = (shell: MemoryShell) =>
  shell.storeContent("chat.json")?.messages as ChatMessage[] | undefined;
