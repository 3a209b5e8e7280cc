import { describe, expect, it } from "vitest";
import { createMemoryShell, type MemoryShell, openWindow } from "../platform/testing";

const loadPage = (shell: MemoryShell) => openWindow(shell, "main", () => import("./pendingWrites"));

const emitted = (shell: MemoryShell, event: string) =>
  shell.calls.filter((call) => call.cmd === "event.emit" && call.args.event === event);

describe("flushBeforeQuit", () => {
  it("runs every registered flush on the shell's request and answers once all have ended", async () => {
    const shell = createMemoryShell();
    const page = await loadPage(shell);
    const ended: string[] = [];
    let finishSlow: () => void = () => {};
    page.flushBeforeQuit(
      () =>
        new Promise<void>((resolve) => {
          finishSlow = () => {
            ended.push("slow");
            resolve();
          };
        }),
    );
    page.flushBeforeQuit(async () => {
      ended.push("failing");
      throw new Error("disk full");
    });
    const removed = page.flushBeforeQuit(async () => {
      ended.push("removed");
    });
    removed();
    await shell.flush();
    expect(shell.listening("main")).toEqual([page.flushPendingWritesEvent]);

    shell.emit(page.flushPendingWritesEvent);
    await shell.flush();
    expect(ended).toEqual(["failing"]);
    expect(emitted(shell, page.pendingWritesFlushedEvent)).toEqual([]);

    finishSlow();
    await shell.flush();
    expect(ended).toEqual(["failing", "slow"]);
    expect(emitted(shell, page.pendingWritesFlushedEvent)).toHaveLength(1);
  });

  it("a page that holds nothing back does not listen", async () => {
    const shell = createMemoryShell();
    await loadPage(shell);
    await shell.flush();
    expect(shell.listening("main")).toEqual([]);
  });
});
