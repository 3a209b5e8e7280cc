import { act, cleanup, fireEvent, render } from "@testing-library/preact";
import { options } from "preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createMemoryShell, type MemoryShell, type MemoryShellOptions } from "../platform/testing";
import { conversation, fakeService, loadChatPage, replyEach, type FakeService } from "./testSupport";

async function loadPanelPage(shell: MemoryShell) {
  const page = await loadChatPage(shell);
  // Loaded into the same page as the stores above: no module reset in between.
  const { ChatPanel, quickPrompts } = await import("./index");
  return { ...page, ChatPanel, quickPrompts };
}

async function open(options: MemoryShellOptions = { autoSaveMs: null }, credits: number | null = 10) {
  const shell = createMemoryShell(options);
  const page = await loadPanelPage(shell);
  page.signIn(credits);
  await page.chatStore.getState().init(true);
  const refreshCredits = vi.fn(async () => {});
  page.authStore.setState({ refreshCredits });
  const onClose = vi.fn();
  const screen = render(<page.ChatPanel onClose={onClose} />);
  await act(() => shell.flush());
  const input = screen.getByPlaceholderText("메시지 입력...") as HTMLInputElement;
  return { shell, page, screen, input, onClose, refreshCredits };
}

type Panel = Awaited<ReturnType<typeof open>>;

const type = (panel: Panel, value: string) => act(() => void fireEvent.input(panel.input, { target: { value } }));
const pressEnter = (panel: Panel) => act(() => void fireEvent.submit(panel.input.form!));
const press = (panel: Panel, label: string) => act(() => void fireEvent.click(panel.screen.getByText(label)));
const bubbles = (panel: Panel) =>
  [...panel.screen.container.querySelectorAll("[data-role]")].map(
    (b) => `${b.getAttribute("data-role")}:${b.textContent}`,
  );
const part = (panel: Panel, name: string) => panel.screen.container.querySelector(`[data-part="${name}"]`);

async function answered(panel: Panel, pending = service.requests.length) {
  await act(async () => {
    await Promise.resolve();
    await panel.shell.flush();
  });
  return pending;
}

let service: FakeService;

beforeEach(() => {
  vi.useFakeTimers();
  service = fakeService();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("ChatPanel", () => {
  it("an empty conversation: the title, the two-line hint, the four chips and the badge", async () => {
    const panel = await open(undefined, 1234);
    expect(panel.screen.getByText("Tovu와 대화")).toBeTruthy();
    expect(part(panel, "chat-hint")?.innerHTML).toBe(
      "무엇이든 짧게 물어보세요.<br>할 일 정리, 집중 팁, 오류 설명까지 도와드려요.",
    );
    expect(part(panel, "chat-badge")?.textContent).toBe("크레딧 1,234");
    const chips = [...part(panel, "chat-prompts")!.querySelectorAll("button")].map((b) => b.textContent);
    expect(chips).toEqual(["오늘 할 일 정리", "집중 도와줘", "오류 설명해줘", "회고 작성해줘"]);
    expect(panel.refreshCredits).toHaveBeenCalledTimes(1);
  });

  it("shows no badge until the balance is known, and the name the settings give", async () => {
    const panel = await open(undefined, null);
    expect(part(panel, "chat-badge")).toBeNull();
    const { settingsStore, settings, authStore } = panel.page;
    act(() => settingsStore.setState({ settings: { ...settings, characterName: "모찌" } }));
    act(() => authStore.getState().setCredits(0));
    expect(panel.screen.getByText("모찌와 대화")).toBeTruthy();
    expect(part(panel, "chat-badge")?.textContent).toBe("크레딧 0");
  });

  it("Enter sends the typed text, the reply replaces the hint, and text is shown as text", async () => {
    const panel = await open();
    replyEach(service);
    await type(panel, "<b>굵게?</b>  두  칸");
    await pressEnter(panel);
    expect(panel.input.value).toBe("");
    // Sent untrimmed to the store, which trims it.
    expect(service.last.body.messages).toEqual([{ role: "user", content: "<b>굵게?</b>  두  칸" }]);
    await answered(panel);
    expect(part(panel, "chat-hint")).toBeNull();
    expect(bubbles(panel)).toEqual(["user:<b>굵게?</b>  두  칸", "assistant:답: <b>굵게?</b>  두  칸"]);
    expect(panel.screen.container.querySelector("b")).toBeNull();
    expect(part(panel, "chat-badge")?.textContent).toBe("크레딧 9");
  });

  it("white space only: nothing is sent and the spaces stay", async () => {
    const panel = await open();
    await type(panel, "   ");
    await pressEnter(panel);
    expect(service.requests).toHaveLength(0);
    expect(panel.input.value).toBe("   ");
  });

  it("while a reply is awaited: the thinking bubble, the send button disabled, Enter and chips do nothing", async () => {
    const panel = await open();
    await type(panel, "첫 질문");
    await press(panel, "전송");
    expect(part(panel, "chat-thinking")?.textContent).toBe("생각 중…");
    expect((panel.screen.getByText("전송") as HTMLButtonElement).disabled).toBe(true);
    await type(panel, "기다리는 중");
    await pressEnter(panel);
    await press(panel, "집중 도와줘");
    expect(service.requests).toHaveLength(1);
    expect(panel.input.value).toBe("기다리는 중");
    service.last.respond(200, { reply: "네", credits: 1 });
    await answered(panel);
    expect(part(panel, "chat-thinking")).toBeNull();
    expect((panel.screen.getByText("전송") as HTMLButtonElement).disabled).toBe(false);
  });

  it("a chip sends its prompt and drops what was typed", async () => {
    const panel = await open();
    await type(panel, "쓰다 만 글");
    await press(panel, "오류 설명해줘");
    expect(service.last.body.messages.at(-1)?.content).toBe(
      "방금 만난 오류 메시지를 설명해줄게. 원인과 해결 방향을 알려줘.",
    );
    expect(panel.input.value).toBe("");
  });

  it("a failure shows the error box until the next send", async () => {
    const panel = await open();
    service.answer = (r) => r.respond(402, { error: "크레딧이 부족해요.", code: "NO_CREDITS", credits: 0 });
    await type(panel, "하나");
    await pressEnter(panel);
    await answered(panel);
    expect(part(panel, "chat-error")?.textContent).toBe("크레딧이 부족해요.");
    expect(bubbles(panel)).toEqual(["user:하나"]);
    service.answer = null;
    await type(panel, "둘");
    await pressEnter(panel);
    expect(part(panel, "chat-error")).toBeNull();
  });

  it("초기화 while a reply is awaited: the list empties at once, the thinking bubble stays, then the reply stands alone", async () => {
    const panel = await open({ files: { "chat.json": { messages: conversation(4) } }, autoSaveMs: null });
    expect(bubbles(panel)).toHaveLength(4);
    await type(panel, "질문");
    await pressEnter(panel);
    await press(panel, "초기화");
    expect(bubbles(panel)).toEqual([]);
    expect(part(panel, "chat-hint")).not.toBeNull();
    expect(part(panel, "chat-thinking")).not.toBeNull();
    service.last.respond(200, { reply: "혼자", credits: 1 });
    await answered(panel);
    expect(bubbles(panel)).toEqual(["assistant:혼자"]);
  });

  it("닫기 ✕ calls onClose", async () => {
    const panel = await open();
    await press(panel, "닫기 ✕");
    expect(panel.onClose).toHaveBeenCalledTimes(1);
  });

  it("focus and every keystroke show her thinking for 1500 ms, without a line", async () => {
    const panel = await open();
    const { characterStore } = panel.page;
    const state = () => [characterStore.getState().override, characterStore.getState().bubble];
    act(() => void fireEvent.focus(panel.input));
    expect(state()).toEqual(["thinking", null]);
    act(() => void vi.advanceTimersByTime(1000));
    await type(panel, "ㅇ");
    act(() => void vi.advanceTimersByTime(1499));
    expect(state()).toEqual(["thinking", null]);
    act(() => void vi.advanceTimersByTime(1));
    expect(state()).toEqual([null, null]);
  });
});

/** How many elements and texts the view layer compares while `step` runs. */
async function diffedDuring(step: () => Promise<unknown>): Promise<number> {
  let diffed = 0;
  const previous = options.diffed;
  options.diffed = (vnode) => {
    diffed += 1;
    previous?.(vnode);
  };
  try {
    await step();
  } finally {
    options.diffed = previous;
  }
  return diffed;
}

describe("ChatPanel with a long history", () => {
  it("a keystroke draws the composer again, not the 100 bubbles", async () => {
    const panel = await open({ files: { "chat.json": { messages: conversation(100) } }, autoSaveMs: null });
    expect(bubbles(panel)).toHaveLength(100);
    const diffed = await diffedDuring(() => type(panel, "한 글자씩"));
    // The composer's few elements; the list alone would be well over a hundred.
    expect(diffed).toBeGreaterThan(0);
    expect(diffed).toBeLessThan(30);
  });

  it("a new turn draws only the new bubble among the old ones", async () => {
    const panel = await open({ files: { "chat.json": { messages: conversation(100) } }, autoSaveMs: null });
    const first = panel.screen.container.querySelector("[data-role]");
    await type(panel, "새 말");
    const diffed = await diffedDuring(() => pressEnter(panel));
    expect(bubbles(panel)).toHaveLength(101);
    expect(panel.screen.container.querySelector("[data-role]")).toBe(first);
    expect(diffed).toBeLessThan(150);
  });

  it("a conversation of long turns draws its newest turns, and the older ones batch by batch as the list is scrolled up", async () => {
    const long = (n: number, size: number) =>
      conversation(n).map((message, i) => ({ ...message, content: `${i + 1}:`.padEnd(size, "가") }));
    const numbers = (panel: Panel) => bubbles(panel).map((b) => Number(b.split(":")[1]));
    const scrollToTop = (panel: Panel) => {
      const list = part(panel, "chat-list") as HTMLElement;
      list.scrollTop = 0;
      act(() => void fireEvent.scroll(list));
    };
    const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

    // A hundred turns of 8,000 characters, the longest the store keeps: the newest alone at first.
    const panel = await open({ files: { "chat.json": { messages: long(100, 8000) } }, autoSaveMs: null });
    expect(numbers(panel)).toEqual([100]);
    scrollToTop(panel);
    expect(numbers(panel)).toEqual([99, 100]);
    for (let i = 0; i < 98; i++) scrollToTop(panel);
    expect(numbers(panel)).toEqual(range(1, 100));
    cleanup();

    // Turns of 1,000 characters: four to a batch; a turn sent while older ones are shown keeps them.
    const mid = await open({ files: { "chat.json": { messages: long(20, 1000) } }, autoSaveMs: null });
    expect(numbers(mid)).toEqual(range(17, 20));
    scrollToTop(mid);
    expect(numbers(mid)).toEqual(range(13, 20));
    await type(mid, "새 말");
    await pressEnter(mid);
    expect(bubbles(mid).at(-1)).toBe("user:새 말");
    expect(numbers(mid).slice(0, -1)).toEqual(range(13, 20));
  });

  it("opened and closed a thousand times leaves no listener, timer or element behind", async () => {
    const shell = createMemoryShell({ files: { "chat.json": { messages: conversation(3) } }, autoSaveMs: null });
    const page = await loadPanelPage(shell);
    page.signIn(5);
    await page.chatStore.getState().init(true);
    page.authStore.setState({ refreshCredits: async () => {} });

    // How many selectors a change of the panel's three stores reaches: one per subscriber.
    const selectorReads = () => {
      let reads = 0;
      for (const [store, field] of [
        [page.chatStore, "messages"],
        [page.authStore, "credits"],
        [page.settingsStore, "settings"],
      ] as const) {
        const state = store.getState() as unknown as Record<string, unknown>;
        const value = state[field];
        const counted = Object.defineProperty({ ...state }, field, {
          enumerable: true,
          get: () => {
            reads += 1;
            return value;
          },
        });
        (store.setState as (next: unknown, replace: boolean) => void)(counted, true);
      }
      return reads;
    };

    // The chat store itself follows the keep-history setting; that subscriber is not the panel's.
    const before = selectorReads();
    const container = document.createElement("div");
    document.body.append(container);
    const once = render(<page.ChatPanel onClose={() => {}} />, { container });
    expect(selectorReads()).toBeGreaterThan(before);
    once.unmount();

    act(() => void vi.advanceTimersByTime(1000));
    const added = vi.spyOn(EventTarget.prototype, "addEventListener");
    const timers = vi.getTimerCount();
    for (let i = 0; i < 1000; i++) {
      const shown = render(<page.ChatPanel onClose={() => {}} />, { container });
      shown.unmount();
    }
    // What the view layer itself scheduled after each paint runs out.
    act(() => void vi.advanceTimersByTime(1000));
    await act(() => shell.flush());
    expect(container.childNodes).toHaveLength(0);
    expect(vi.getTimerCount()).toBe(timers);
    // Its own elements go with the panel; a listener on the window or the document would stay.
    const onPage = added.mock.contexts.filter((target) => target === window || target === document);
    expect(onPage).toHaveLength(0);
    expect(selectorReads()).toBe(before);
    container.remove();
  }, 60_000);
});
