import { authStore } from "../account";
import type { CharacterState } from "../character";
import {
  apiRequest,
  createViewStore,
  persistToFile,
  ServiceError,
  type SettingsRecord,
  type Store,
} from "../foundation";
import { newChatMessage, takeStoredMessages, type ChatMessage } from "./chatMessage";
import { chatPath, chatRequestBody, keptTurn, readChatAnswer, spokenLine } from "./chatExchange";
import { buildSystemPrompt } from "./systemPrompt";

export const chatFileName = "chat.json";
export const chatKey = "messages";
/** The most turns chat.json keeps: the newest. */
export const storedTurns = 100;

export const thinkingLine = "음... 생각 중이에요";
export const thinkingLineMs = 60_000;
export const talkingMs = 8000;
export const errorReactionMs = 3000;
export const noCreditsLine = "크레딧을 모두 사용했어요 💸";
export const failedReplyLine = "앗, 응답에 실패했어요 😢";
export const signInNeededMessage = "로그인이 필요해요.";
/** A 2xx answer that carried no reply text, or an empty one. */
export const unreadableReplyMessage = "응답을 읽지 못했어요.";

export interface ChatStoreState {
  /** The conversation, oldest first; not capped in memory. */
  messages: ChatMessage[];
  /** True from the moment a message is accepted until its answer or failure has been handled. */
  sending: boolean;
  /** The last failed send's message; cleared when the next send starts and by `clear`. */
  error: string | null;
  /**
   * Takes the user's keep-history choice and, when kept, the stored conversation. The choice holds
   * until the next `init` (the overlay's next start): a conversation that was not loaded is never
   * written over by this session's turns.
   */
  init(keep: boolean): Promise<void>;
  /** Sends one message; the reply, or null when nothing was sent or the send failed. */
  send(text: string, settings: SettingsRecord): Promise<string | null>;
  /** Empties the conversation and deletes the stored one. */
  clear(): Promise<void>;
}

export type ChatStore = Store<ChatStoreState>;

/** What the chat asks of the character: her standing pose, a line, a timed reaction. */
export interface ChatCharacter {
  setBase(state: CharacterState): void;
  say(text: string, durationMs?: number): void;
  react(state: CharacterState, durationMs?: number, text?: string): void;
}

// This window's character, as the overlay connects it; elsewhere (the settings window) nothing moves.
let character: () => ChatCharacter = () => ({ setBase: () => {}, say: () => {}, react: () => {} });

/** Connects the character that the conversation and the chat panel drive (the overlay's start-up does). */
export function setChatCharacter(current: () => ChatCharacter): void {
  character = current;
}

/** The character the chat drives now. */
export function chatCharacter(): ChatCharacter {
  return character();
}

// One handle, writing flag and keep-history flag per window: this module is loaded once per page.
// Read raw: the store takes the turns itself (`takeStoredMessages`), so that it knows what was left out.
const chatFile = persistToFile<unknown>({ fileName: chatFileName, key: chatKey, take: (stored) => stored });
let keepHistory = true;
/** Set once `init` has tried to open the file: a window whose `init` could not open it never opens it elsewhere. */
let initTried = false;

const leftOutLine = (leftOut: number) =>
  leftOut === 1 ? "1 entry is not a turn and was left out" : `${leftOut} entries are not turns and were left out`;

/** Writes the newest 100 turns of `list` when this window keeps the history and has the file open. */
export async function saveChatHistory(list: readonly ChatMessage[]): Promise<void> {
  if (!chatFile.file || !keepHistory) return;
  await chatFile.write(list.slice(-storedTurns));
}

/** A failure of the chat's own whose text is shown as it is. */
class ChatFailure extends Error {}

/** A failure as the chat's error line shows it. */
function failureMessage(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof ServiceError || error instanceof ChatFailure) return error.message;
  if (error instanceof Error) return `${error.name}: ${error.message}`;
  return String(error);
}

function creditsLeft(error: unknown): number | null {
  if (!(error instanceof ServiceError) || error.code !== "NO_CREDITS") return null;
  const credits = (error.data as { credits?: unknown } | null)?.credits;
  return typeof credits === "number" ? credits : null;
}

const isNoCredits = (error: unknown) => error instanceof ServiceError && error.code === "NO_CREDITS";

export const chatStore: ChatStore = createViewStore<ChatStoreState>((set, get) => ({
  messages: [],
  sending: false,
  error: null,

  init: async (keep) => {
    keepHistory = keep;
    initTried = true;
    try {
      if (keep) {
        const { messages, leftOut } = takeStoredMessages(await chatFile.open());
        // Kept aside before the conversation is set: the next reply's write drops them from the file.
        if (leftOut > 0) await chatFile.keepAside(leftOutLine(leftOut));
        set({ messages });
      } else await chatFile.connect();
    } catch {
      // Without the file the conversation lives in memory only, until a later init opens it.
      return;
    }
    // Only a deletion by the other window counts (the settings window's history deletion); this
    // window's own writes and deletions are dropped while they run.
    await chatFile.follow((_messages, stored) => {
      if (stored === undefined) set({ messages: [], error: null });
    });
  },

  send: async (text, settings) => {
    const content = text.trim();
    if (get().sending || content === "") return null;
    const asked = [...get().messages, newChatMessage("user", keptTurn(content))];
    set({ messages: asked, sending: true, error: null });
    character().setBase("thinking");
    character().say(thinkingLine, thinkingLineMs);

    const token = authStore.getState().session?.token;
    try {
      if (typeof token !== "string" || token === "") throw new ChatFailure(signInNeededMessage);
      const answer = readChatAnswer(
        await apiRequest(chatPath, { body: chatRequestBody(buildSystemPrompt(settings), asked), token }),
      );
      if (answer.credits !== null) authStore.getState().setCredits(answer.credits);
      if (answer.reply === null) throw new ChatFailure(unreadableReplyMessage);
      const reply = keptTurn(answer.reply);
      // Appended to the conversation as it is now: a clear meanwhile leaves the reply alone.
      const answered = [...get().messages, newChatMessage("assistant", reply)];
      set({ messages: answered, sending: false });
      await saveChatHistory(answered);
      character().setBase("idle");
      character().react("talking", talkingMs, spokenLine(reply));
      return reply;
    } catch (error) {
      const credits = creditsLeft(error);
      if (credits !== null) authStore.getState().setCredits(credits);
      set({ sending: false, error: failureMessage(error) });
      character().setBase("idle");
      character().react("error", errorReactionMs, isNoCredits(error) ? noCreditsLine : failedReplyLine);
      // The service no longer takes this session: it ends, and both windows ask to sign in again.
      if (error instanceof ServiceError && error.status === 401 && token)
        void authStore.getState().sessionRefused(token);
      return null;
    }
  },

  clear: async () => {
    set({ messages: [], error: null });
    // The settings window never runs init: it opens the file only to delete the key. A window
    // whose init could not open the file leaves it alone.
    if (!chatFile.file) {
      if (initTried) return;
      await chatFile.connect();
    }
    // The overlay follows deletions only, and deleting a key that is not there tells nobody: the
    // key is set first, so that its deletion reaches the overlay whatever the file held.
    await chatFile.write([]);
    await chatFile.remove();
  },
}));
