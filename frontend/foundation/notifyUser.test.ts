import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { createMemoryShell, openPage, openWindow, type MemoryShell, type Transport } from "../platform/testing";

const loadNotify = async (shell: MemoryShell) =>
  (await openWindow(shell, "main", () => import("./notifyUser"))).notifyUser;

const count = (shell: MemoryShell, cmd: string) => shell.calls.filter((c) => c.cmd === cmd).length;
const asked = (shell: MemoryShell) => count(shell, "notification.is_permission_granted");
const requested = (shell: MemoryShell) => count(shell, "notification.request_permission");

/** Holds every permission request until the test answers it. */
function answerRequestsByHand(inner: Transport) {
  const pending: ((answer: string) => void)[] = [];
  const transport: Transport = {
    label: inner.label,
    setEventHandler: (handler) => inner.setEventHandler(handler),
    post: (message) =>
      (JSON.parse(message) as { cmd: string }).cmd === "notification.request_permission"
        ? new Promise((resolve) => pending.push((answer) => resolve(JSON.stringify({ ok: true, value: answer }))))
        : inner.post(message),
  };
  return { transport, pending };
}

let consoleError: MockInstance<typeof console.error>;
beforeEach(() => {
  consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => consoleError.mockRestore());

describe("notifyUser", () => {
  it("asks once and shows every notification while permission is granted", async () => {
    const shell = createMemoryShell();
    const notifyUser = await loadNotify(shell);
    await notifyUser("집중 끝!", "잠깐 쉬어요");
    await notifyUser("알람", "회의");
    expect(shell.notifications).toEqual([
      { window: "main", title: "집중 끝!", body: "잠깐 쉬어요" },
      { window: "main", title: "알람", body: "회의" },
    ]);
    expect([asked(shell), requested(shell)]).toEqual([1, 0]);
  });

  it("requests permission when it is not granted, once", async () => {
    const shell = createMemoryShell({ notificationPermission: { granted: false, answer: "granted" } });
    const notifyUser = await loadNotify(shell);
    await notifyUser("a", "1");
    await notifyUser("b", "2");
    expect(shell.notifications.map((n) => n.title)).toEqual(["a", "b"]);
    expect([asked(shell), requested(shell)]).toEqual([1, 1]);
  });

  it("after a refusal stays silent for the page's life, also once the system grants it", async () => {
    const shell = createMemoryShell({ notificationPermission: { granted: false, answer: "denied" } });
    const notifyUser = await loadNotify(shell);
    await notifyUser("a", "1");
    shell.notificationPermission = { granted: true, answer: "granted" };
    await notifyUser("b", "2");
    expect(shell.notifications).toEqual([]);
    expect([asked(shell), requested(shell)]).toEqual([1, 1]);
  });

  it("keeps one answer per window", async () => {
    const shell = createMemoryShell({ notificationPermission: { granted: false, answer: "denied" } });
    const overlay = await loadNotify(shell);
    const settings = (await openWindow(shell, "settings", () => import("./notifyUser"))).notifyUser;
    await overlay("a", "1");
    shell.notificationPermission = { granted: true, answer: "granted" };
    await settings("b", "2");
    await overlay("c", "3");
    expect(shell.notifications).toEqual([{ window: "settings", title: "b", body: "2" }]);
  });

  it("calls made while the question is open each ask, and the last answer to arrive is kept", async () => {
    const shell = createMemoryShell({ notificationPermission: { granted: false, answer: "unused" } });
    const { transport, pending } = answerRequestsByHand(shell.transport("main"));
    const { notifyUser } = await openPage(transport, () => import("./notifyUser"));
    const first = notifyUser("알람 1", "");
    const second = notifyUser("알람 2", "");
    await shell.flush();
    expect(pending).toHaveLength(2);
    pending[1]!("granted");
    await second;
    pending[0]!("denied");
    await first;
    await notifyUser("알람 3", "");
    expect(shell.notifications.map((n) => n.title)).toEqual(["알람 2"]);
    expect(asked(shell)).toBe(2);
  });

  it.each([
    ["the permission query", "notification.is_permission_granted", 2],
    ["the permission request", "notification.request_permission", 2],
    ["showing the notification", "notification.notify", 1],
  ])("a failure of %s is logged and swallowed", async (_name, cmd, questionsAfter) => {
    const shell = createMemoryShell({ notificationPermission: { granted: false, answer: "granted" } });
    const notifyUser = await loadNotify(shell);
    shell.fail(cmd, "dbus gone", 1);
    await expect(notifyUser("a", "1")).resolves.toBeUndefined();
    expect(consoleError).toHaveBeenCalledWith("notification failed", "dbus gone");
    // Only a failure before the answer leaves it unheld, so that the next call asks again.
    await notifyUser("b", "2");
    expect(asked(shell)).toBe(questionsAfter);
    expect(shell.notifications.map((n) => n.title)).toEqual(["b"]);
  });
});
