// The screen with its real drawing: the handlers reach the elements they belong to.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { ChatMessage } from "../chat";
import { createMemoryShell, openWindow, type MemoryShell } from "../platform/testing";
import { loadOverlayPage, recordImages, serveManifest } from "./testSupport";

// The first load of the screen's modules compiles them; on a busy machine that alone can outlast a
// test's time limit, so it happens here, once.
beforeAll(() => import("./index"), 60_000);

beforeEach(() => {
  vi.useFakeTimers({ now: new Date("2026-03-02T01:00:00Z") });
  recordImages();
  serveManifest();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

async function settle(shell: MemoryShell) {
  for (let i = 0; i < 3; i++) {
    await act(async () => {
      await shell.flush();
    });
  }
}

async function mount(files: Record<string, Record<string, unknown>> = {}) {
  const shell = createMemoryShell({ files });
  const page = await loadOverlayPage(shell);
  render(<page.OverlayWindow />);
  await settle(shell);
  const pose = screen.getByAltText("Tovu");
  return { shell, page, pose, window: shell.window("main") };
}

describe("OverlayWindow drawn", () => {
  it("a press on the character and a move of 6 px drag the window; 5 px and a release click", async () => {
    const { shell, page, pose, window } = await mount();
    // The greeting ends.
    act(() => {
      vi.advanceTimersByTime(3000);
    });
    fireEvent.pointerDown(pose, { button: 0, clientX: 100, clientY: 300 });
    fireEvent.pointerMove(globalThis.window, { clientX: 105, clientY: 300 });
    fireEvent.pointerUp(globalThis.window, { clientX: 105, clientY: 300 });
    await settle(shell);
    expect(page.characterStore.getState().current()).toBe("click_react");
    expect(pose.getAttribute("src")).toBe("/characters/tovu/v1/poses/click_react.png");
    expect(window.drags).toBe(0);

    fireEvent.pointerDown(pose, { button: 0, clientX: 100, clientY: 300 });
    fireEvent.pointerMove(globalThis.window, { clientX: 100, clientY: 306 });
    await settle(shell);
    expect(window.drags).toBe(1);
    expect(pose.getAttribute("src")).toBe("/characters/tovu/v1/poses/surprised.png");
  });

  it("a right click opens the four-entry menu at the pointer; its last entry hides the window", async () => {
    const { shell, pose, window } = await mount();
    fireEvent.contextMenu(pose, { clientX: 300, clientY: 500 });
    await settle(shell);
    const entries = screen.getAllByRole("menuitem").map((item) => item.textContent);
    expect(entries).toEqual([
      "💬 채팅 열기",
      "📌 고정 메시지 표시",
      "⚙️ 설정 열기",
      "🫥 캐릭터 숨기기 (트레이에서 복원)",
    ]);
    fireEvent.click(screen.getByRole("menuitem", { name: "🫥 캐릭터 숨기기 (트레이에서 복원)" }));
    await settle(shell);
    expect(window.visible).toBe(false);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("the menu stays open through keys, time and a lost focus; only a press outside closes it", async () => {
    const { shell, pose } = await mount();
    fireEvent.contextMenu(pose, { clientX: 120, clientY: 200 });
    await settle(shell);
    const entry = screen.getByRole("menuitem", { name: "⚙️ 설정 열기" });
    entry.focus();
    for (const target of [entry, document.body]) {
      for (const key of ["Escape", "Enter", "Tab"]) fireEvent.keyDown(target, { key });
    }
    fireEvent.blur(globalThis.window);
    act(() => {
      vi.advanceTimersByTime(60_000);
    });
    await settle(shell);
    expect(screen.getByRole("menu")).toBeTruthy();
    fireEvent.mouseDown(pose, { button: 0 });
    await settle(shell);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("a focus length stored past the stepper's range is the length the timer runs", async () => {
    const { shell } = await mount({ "settings.json": { settings: { pomodoro: { focusMinutes: 2000 } } } });
    fireEvent.click(screen.getByRole("button", { name: "집중 시작" }));
    await settle(shell);
    expect(screen.getByText("2000:00")).toBeTruthy();
  });

  it("the bottom bar's chat button docks the chat, and a second press undocks it", async () => {
    const { shell, window } = await mount();
    fireEvent.click(screen.getByTitle("채팅"));
    await settle(shell);
    expect(window.size).toEqual({ width: 700, height: 600 });
    fireEvent.click(screen.getByTitle("채팅"));
    await settle(shell);
    expect(window.size).toEqual({ width: 360, height: 600 });
  });

  it("hovering the character and moving the mouse over the window count as activity", async () => {
    const { page, pose } = await mount();
    act(() => page.characterStore.getState().setBase("sleepy"));
    act(() => {
      vi.advanceTimersByTime(5000);
    });
    fireEvent.mouseMove(pose.closest("[data-part=overlay]")!);
    expect(page.characterStore.getState().base).toBe("idle");
    expect(page.characterStore.getState().lastActivityAt).toBe(Date.now());
    act(() => {
      vi.advanceTimersByTime(40_000);
    });
    // A blink may be showing at this moment; hover answers an idle character only.
    while (page.characterStore.getState().current() === "blink") {
      act(() => {
        vi.advanceTimersByTime(50);
      });
    }
    fireEvent.pointerEnter(pose);
    expect(page.characterStore.getState().current()).toBe("hover");
  });
});

// The chat: the kept history loaded once the settings are, the panel docked while the chat is open.
const stored: ChatMessage[] = [
  { id: "3f1c2a4e-0000-4000-8000-000000000001", role: "user", content: "m1", createdAt: "2026-03-02T00:00:01.000Z" },
  {
    id: "3f1c2a4e-0000-4000-8000-000000000002",
    role: "assistant",
    content: "m2",
    createdAt: "2026-03-02T00:00:02.000Z",
  },
];

async function mountWithChat(storeChatHistory: boolean) {
  const shell = createMemoryShell({
    files: {
      "settings.json": { settings: { privacy: { storeChatHistory } } },
      "chat.json": { messages: stored },
    },
  });
  const page = await loadOverlayPage(shell);
  // The same page's chat and account stores: no module reset since the page was loaded.
  const [{ chatStore }, { authStore }] = await Promise.all([import("../chat"), import("../account")]);
  authStore.setState({ status: "signedIn", session: { token: "t0k3n", user: {} }, credits: 10 });
  render(<page.OverlayWindow />);
  await settle(shell);
  return { shell, page, chatStore, window: shell.window("main") };
}

/** The web service answers each chat message at once; the manifest is served as before. */
function answerChat() {
  const manifest = serveManifest();
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init?: RequestInit) => {
      if (!url.endsWith("/api/chat")) return manifest(url);
      const asked = JSON.parse(init!.body as string) as { messages: { content: string }[] };
      return Response.json({ reply: `답: ${asked.messages.at(-1)!.content}`, credits: 9 });
    }),
  );
}

/** Sends `text` from the open chat panel and waits for the reply in the list. */
async function sendFromPanel(shell: MemoryShell, text: string) {
  const input = screen.getByPlaceholderText("메시지 입력...") as HTMLInputElement;
  await act(() => void fireEvent.input(input, { target: { value: text } }));
  await act(() => void fireEvent.submit(input.form!));
  await vi.waitFor(async () => {
    await settle(shell);
    expect(bubbles()).toContain(`답: ${text}`);
  });
  await settle(shell);
}

const storedTurns = (shell: MemoryShell) =>
  (shell.storeContent("chat.json")?.messages as ChatMessage[] | undefined)?.map((m) => m.content);

const bubbles = () => [...document.querySelectorAll("[data-role]")].map((b) => b.textContent);

describe("the chat in the overlay", () => {
  it.each([
    [true, ["m1", "m2"]],
    [false, []],
  ])("history kept %s: the stored turns are loaded, or not, once the settings are", async (keep, shown) => {
    const { shell, page, chatStore, window } = await mountWithChat(keep);
    expect(chatStore.getState().messages.map((m) => m.content)).toEqual(shown);
    expect(document.querySelector('[data-part="chat-panel"]')).toBeNull();

    await act(() => void fireEvent.click(screen.getByTitle("채팅")));
    await settle(shell);
    expect(bubbles()).toEqual(shown);
    expect(window.size).toEqual({ width: 700, height: 600 });
    // The panel moves the overlay's own character: she thinks while the user types.
    act(() => void vi.advanceTimersByTime(3000));
    act(() => void fireEvent.focus(screen.getByPlaceholderText("메시지 입력...")));
    expect(page.characterStore.getState().current()).toBe("thinking");

    // A message and its reply: written after the stored turns, or not written at all.
    answerChat();
    await sendFromPanel(shell, "안녕");
    expect(storedTurns(shell)).toEqual(keep ? ["m1", "m2", "안녕", "답: 안녕"] : ["m1", "m2"]);
    expect(shell.calls.some((c) => c.cmd === "store.set")).toBe(keep);

    await act(() => void fireEvent.click(screen.getByText("닫기 ✕")));
    await settle(shell);
    expect(document.querySelector('[data-part="chat-panel"]')).toBeNull();
    expect(window.size).toEqual({ width: 360, height: 600 });
    // Closing loses nothing but the typed text.
    expect(chatStore.getState().messages).toHaveLength(shown.length + 2);

    // The store was started either way: a deletion in the settings window reaches the conversation.
    const settingsWindow = await openWindow(shell, "settings", () => import("../chat"));
    await act(() => settingsWindow.chatStore.getState().clear());
    await settle(shell);
    expect(chatStore.getState().messages).toEqual([]);
  });

  it("history switched on in the settings window: the stored turns stay as they were and load at the next start", async () => {
    const { shell, chatStore } = await mountWithChat(false);
    const { settingsStore } = await openWindow(shell, "settings", () => import("../foundation"));
    await act(async () => {
      await settingsStore.getState().init();
      await settingsStore.getState().update({ privacy: { storeChatHistory: true } });
    });
    await settle(shell);
    await act(() => void fireEvent.click(screen.getByTitle("채팅")));
    await settle(shell);
    answerChat();
    await sendFromPanel(shell, "이번에만");
    expect(chatStore.getState().messages.map((m) => m.content)).toEqual(["이번에만", "답: 이번에만"]);
    await settle(shell);
    expect(storedTurns(shell)).toEqual(["m1", "m2"]);
    expect(shell.calls.some((c) => c.cmd === "store.set" && c.args?.key === "messages")).toBe(false);

    // The next start, on what the data folder holds now, keeps the history and shows it.
    cleanup();
    const next = createMemoryShell({
      files: {
        "settings.json": JSON.parse(shell.readFile("settings.json")!),
        "chat.json": JSON.parse(shell.readFile("chat.json")!),
      },
    });
    const page = await loadOverlayPage(next);
    const { chatStore: nextChat } = await import("../chat");
    render(<page.OverlayWindow />);
    await settle(next);
    expect(nextChat.getState().messages.map((m) => m.content)).toEqual(["m1", "m2"]);
  });
});
