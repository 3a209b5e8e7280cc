import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeAll, expect, it, vi } from "vitest";
import type { Alarm } from "../alarms";
import { createMemoryShell, openWindow, type MemoryShell } from "../platform/testing";

beforeAll(() => import("./index"), 60_000);

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

async function mount() {
  vi.stubGlobal(
    "fetch",
    vi.fn(async () => {
      throw new TypeError("Failed to fetch");
    }),
  );
  const shell = createMemoryShell({ autoSaveMs: null });
  const page = await openWindow(shell, "settings", async () => {
    const [screen, { alarmStore }, { screenFailedText }] = await Promise.all([
      import("./index"),
      import("../alarms"),
      import("../foundation"),
    ]);
    return { ...screen, alarmStore, screenFailedText };
  });
  render(<page.SettingsWindow />);
  await settle(shell);
  return { shell, page };
}

async function settle(shell: MemoryShell) {
  for (let i = 0; i < 3; i++) {
    await act(async () => {
      await shell.flush();
    });
  }
}

const click = (name: string) =>
  act(() => {
    fireEvent.click(screen.getByRole("button", { name }));
  });
// Values the store's read would leave out, put in its state as a failing view would meet them.
const damaged = (fields: Record<string, unknown>) =>
  ({ id: "bad", time: "09:00", message: "", repeat: "daily", enabled: true, ...fields }) as unknown as Alarm;

it("a section that throws while it draws shows one line of its own; the other tabs and the section again work", async () => {
  const { shell, page } = await mount();
  act(() => page.alarmStore.setState({ alarms: [damaged({ repeat: "weekly", weekdays: 3 })] }));
  await click("Alarms");
  await settle(shell);
  expect(screen.getByRole("alert").textContent).toBe(page.screenFailedText);
  expect(screen.queryByText("＋ 알람 추가")).toBeNull();
  expect(shell.logs.some((line) => line.startsWith("[webview:error] render settings Alarms: TypeError"))).toBe(true);

  await click("General");
  expect(screen.getByRole("heading", { name: "일반" })).toBeTruthy();
  expect(screen.queryByRole("alert")).toBeNull();

  // Once the list is sound, the tab draws again.
  act(() => page.alarmStore.setState({ alarms: [damaged({})] }));
  await click("Alarms");
  expect(screen.getByText("＋ 알람 추가")).toBeTruthy();
  expect(screen.getByText("09:00")).toBeTruthy();
});

it("an editor that throws while it opens closes, and the list's buttons go on working", async () => {
  const { shell, page } = await mount();
  act(() => page.alarmStore.setState({ alarms: [damaged({ time: 2130 })] }));
  await click("Alarms");
  await click("수정");
  await settle(shell);
  expect(screen.queryByRole("dialog")).toBeNull();
  expect(shell.logs.some((line) => line.startsWith("[webview:error] render alarm editor: TypeError"))).toBe(true);

  await click("＋ 알람 추가");
  expect(screen.getByRole("dialog").textContent).toContain("알람 추가");
  await click("취소");
  expect(screen.queryByRole("dialog")).toBeNull();
  expect(screen.getByText("＋ 알람 추가")).toBeTruthy();
});
