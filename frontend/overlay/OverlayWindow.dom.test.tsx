// The screen with its real drawing: the handlers reach the elements they belong to.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createMemoryShell, type MemoryShell } from "../platform/testing";
import { loadOverlayPage, recordImages, serveManifest } from "./testSupport";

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

async function mount() {
  const shell = createMemoryShell();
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
    expect(entries).toEqual(["💬 채팅 열기", "📌 고정 메시지 표시", "⚙️ 설정 열기", "🫥 캐릭터 숨기기 (트레이에서 복원)"]);
    fireEvent.click(screen.getByRole("menuitem", { name: "🫥 캐릭터 숨기기 (트레이에서 복원)" }));
    await settle(shell);
    expect(window.visible).toBe(false);
    expect(screen.queryByRole("menu")).toBeNull();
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
    fireEvent.pointerEnter(pose);
    expect(page.characterStore.getState().current()).toBe("hover");
  });
});
