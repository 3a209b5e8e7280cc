// The chat docked beside the character: header with the balance, the conversation, quick prompts and
// the input. Everything shown comes from the stores; the panel keeps only the text being typed, and
// that in the composer alone, so typing draws the input row again and never the conversation.
import { Component } from "preact";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { authStore } from "../account";
import { settingsStore } from "../foundation";
import { turnLimit } from "./chatExchange";
import type { ChatMessage } from "./chatMessage";
import { chatCharacter, chatStore } from "./chatStore";
import { quickPrompts } from "./quickPrompts";

export interface ChatPanelProps {
  /** Called by the close button. */
  onClose: () => void;
}

/** How long a focus or a keystroke in the input shows her thinking pose. */
export const typingThinkMs = 1500;

// The web view's default locale, as the badge groups the balance's digits.
const digitGrouping = new Intl.NumberFormat();

const bubbleBase =
  "w-max max-w-[85%] whitespace-pre-wrap break-words rounded-3xl px-3.5 py-2 text-[12px] leading-relaxed shadow-sm";
const userBubble = `${bubbleBase} ml-auto rounded-br-md bg-navy text-white`;
const otherBubble = `${bubbleBase} mr-auto rounded-bl-md border-[1.5px] border-ribbon/60 bg-surface`;
const textButton = "text-[11px] text-muted hover:text-ink";

function clearConversation() {
  chatStore
    .getState()
    .clear()
    .catch(() => {});
}

function ChatHeader({ onClose }: ChatPanelProps) {
  const name = settingsStore((state) => state.settings.characterName);
  const credits = authStore((state) => state.credits);
  return (
    <div class="flex items-center justify-between border-b border-line/70 px-3 py-2" data-part="chat-header">
      <div class="text-[12px] font-semibold text-ink">{`${name}와 대화`}</div>
      <div class="flex items-center gap-2">
        {typeof credits === "number" && (
          <span
            class="rounded-full bg-ribbon-soft px-2 py-0.5 text-[10px] font-medium text-navy-deep"
            data-part="chat-badge"
          >
            {`크레딧 ${digitGrouping.format(credits)}`}
          </span>
        )}
        <button type="button" class={textButton} onClick={clearConversation}>
          초기화
        </button>
        <button type="button" class={textButton} onClick={() => onClose()}>
          닫기 ✕
        </button>
      </div>
    </div>
  );
}

/**
 * One turn; drawn again only when the turn itself changes, not each time the list does. (A class
 * rather than preact/compat's memo: compat would change how every input of the page reports.)
 */
class MessageBubble extends Component<{ message: ChatMessage }> {
  override shouldComponentUpdate(next: { message: ChatMessage }) {
    return next.message !== this.props.message;
  }

  override render() {
    const { message } = this.props;
    const user = message.role === "user";
    return (
      <div class={user ? userBubble : `${otherBubble} text-ink`} data-role={user ? "user" : "assistant"}>
        {message.content}
      </div>
    );
  }
}

/**
 * How much of the conversation is drawn when the list is shown: the newest turns, up to about this
 * many characters (always the newest turn whole). That fills the list many times over, and a long
 * stored conversation (a hundred turns of thousands of characters) costs no more to show than a short
 * one; older turns are drawn a batch of the same size at a time as the list is scrolled up to them.
 */
export const drawnCharacters = 4000;

/** How close to the list's top (px) a scroll draws the next older batch. */
const drawOlderWithinPx = 300;

/** The index of the oldest turn of the batch that ends just before `end`. */
function batchStart(messages: readonly ChatMessage[], end: number): number {
  let start = end;
  let characters = 0;
  while (start > 0 && (start === end || characters < drawnCharacters)) {
    start -= 1;
    characters += messages[start]!.content.length;
  }
  return start;
}

function MessageList() {
  const messages = chatStore((state) => state.messages);
  const sending = chatStore((state) => state.sending);
  const error = chatStore((state) => state.error);
  const list = useRef<HTMLDivElement>(null);
  // The oldest turn drawn once the user scrolled up to older turns; null: the newest batch only.
  const [oldestId, setOldestId] = useState<string | null>(null);
  // The list's height before an older batch was added, to keep what the user sees where it was.
  const heightBefore = useRef<number | null>(null);

  const kept = oldestId === null ? -1 : messages.findIndex((message) => message.id === oldestId);
  const start = kept >= 0 ? kept : batchStart(messages, messages.length);

  // At once (no smooth scrolling): the newest turn, the thinking bubble or the error is in view.
  useLayoutEffect(() => {
    const element = list.current;
    if (element) element.scrollTop = element.scrollHeight;
  }, [messages, sending, error]);

  // An older batch was drawn above: the turns in view stay in view.
  useLayoutEffect(() => {
    const element = list.current;
    if (element && heightBefore.current !== null) element.scrollTop += element.scrollHeight - heightBefore.current;
    heightBefore.current = null;
  }, [start]);

  const onScroll = () => {
    const element = list.current;
    if (!element || start === 0 || element.scrollTop > drawOlderWithinPx) return;
    heightBefore.current = element.scrollHeight;
    setOldestId(messages[batchStart(messages, start)]!.id);
  };

  return (
    <div ref={list} class="flex-1 space-y-2 overflow-y-auto px-3 py-2" data-part="chat-list" onScroll={onScroll}>
      {messages.length === 0 && (
        <p class="mt-4 text-center text-[11px] text-muted" data-part="chat-hint">
          무엇이든 짧게 물어보세요.
          <br />할 일 정리, 집중 팁, 오류 설명까지 도와드려요.
        </p>
      )}
      {messages.slice(start).map((message) => (
        <MessageBubble key={message.id} message={message} />
      ))}
      {sending && (
        <div class={`${otherBubble} text-muted`} data-part="chat-thinking">
          생각 중…
        </div>
      )}
      {error !== null && (
        <div class="rounded-xl bg-rose-50 px-3 py-1.5 text-[11px] text-rose-500" data-part="chat-error">
          {error}
        </div>
      )}
    </div>
  );
}

function thinkWhileTyping() {
  chatCharacter().react("thinking", typingThinkMs);
}

function Composer() {
  const [text, setText] = useState("");
  const sending = chatStore((state) => state.sending);

  const submit = (value: string) => {
    if (value.trim() === "" || chatStore.getState().sending) return;
    setText("");
    void chatStore.getState().send(value, settingsStore.getState().settings);
  };

  return (
    <>
      <div class="flex flex-wrap gap-1 px-3 pb-1" data-part="chat-prompts">
        {quickPrompts.map((quick) => (
          <button
            key={quick.label}
            type="button"
            class="rounded-full border border-line bg-card px-2 py-0.5 text-[10px] text-muted hover:border-ribbon/50 hover:text-navy"
            onClick={() => submit(quick.prompt)}
          >
            {quick.label}
          </button>
        ))}
      </div>
      <form
        class="flex gap-1.5 border-t border-line/70 p-2"
        onSubmit={(event) => {
          event.preventDefault();
          submit(text);
        }}
      >
        <input
          type="text"
          value={text}
          maxLength={turnLimit}
          placeholder="메시지 입력..."
          class="min-w-0 flex-1 rounded-lg border border-line bg-surface px-2.5 py-1.5 text-[12px] text-ink outline-none placeholder:text-muted/70 focus:border-ribbon"
          onFocus={thinkWhileTyping}
          onInput={(event) => {
            setText(event.currentTarget.value);
            thinkWhileTyping();
          }}
        />
        <button
          type="submit"
          disabled={sending}
          class="rounded-lg bg-navy px-3 py-1.5 text-[12px] font-medium text-white hover:bg-navy-deep disabled:opacity-40"
        >
          전송
        </button>
      </form>
    </>
  );
}

export function ChatPanel({ onClose }: ChatPanelProps) {
  // Each time the panel is shown; a failed refresh leaves the badge as it was.
  useEffect(() => {
    authStore
      .getState()
      .refreshCredits()
      .catch(() => {});
  }, []);

  return (
    <div
      class="my-1 mr-1 flex min-w-0 flex-1 flex-col overflow-hidden rounded-2xl border border-line bg-paper/95 shadow-2xl backdrop-blur"
      data-part="chat-panel"
    >
      <ChatHeader onClose={onClose} />
      <MessageList />
      <Composer />
    </div>
  );
}
