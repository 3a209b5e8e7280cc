import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createMemoryShell, createPlatform } from "../platform/testing";
import { applySavedPosition, saveMoves } from "./placement";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

function overlay() {
  const shell = createMemoryShell();
  const window = createPlatform(shell.transport("main")).getCurrentWindow();
  return { shell, window, state: shell.window("main") };
}

describe("applySavedPosition", () => {
  it.each([
    [0, 0, { x: 0, y: 0 }],
    [120, 340, { x: 120, y: 340 }],
    [120, -5, { x: 100, y: 100 }],
    [-5, 120, { x: 100, y: 100 }],
    [-1, -1, { x: 100, y: 100 }],
  ])("saved (%i, %i) leaves the window at %o", async (x, y, expected) => {
    const { shell, window, state } = overlay();
    applySavedPosition(window, { x, y });
    await shell.flush();
    expect(state.position).toEqual(expected);
  });

  it("a refused placement is dropped", async () => {
    const { shell, window, state } = overlay();
    shell.fail("window.set_position", "no such window");
    applySavedPosition(window, { x: 5, y: 5 });
    await shell.flush();
    expect(state.position).toEqual({ x: 100, y: 100 });
  });
});

describe("saveMoves", () => {
  it("twelve moves 100 ms apart give one update, 500 ms after the last, with its position", async () => {
    const { shell, window } = overlay();
    const update = vi.fn(async () => {});
    saveMoves(window, update);
    await shell.flush();
    for (let i = 0; i < 12; i++) {
      shell.moveWindow("main", 200 + i * 10, 300 + i);
      await shell.flush();
      vi.advanceTimersByTime(100);
    }
    // 100 ms have passed since the last move.
    vi.advanceTimersByTime(399);
    expect(update).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(update.mock.calls).toEqual([[{ overlay: { x: 310, y: 311 } }]]);
    vi.advanceTimersByTime(5000);
    expect(update).toHaveBeenCalledTimes(1);
  });

  it("moves made by the program are saved too, and a failed save changes nothing", async () => {
    const { shell, window } = overlay();
    const update = vi.fn(async () => Promise.reject("disk full"));
    saveMoves(window, update);
    await shell.flush();
    await window.setPosition(870, 40);
    await shell.flush();
    vi.advanceTimersByTime(500);
    expect(update.mock.calls).toEqual([[{ overlay: { x: 870, y: 40 } }]]);
  });

  it("stopping drops the pending save and the subscription", async () => {
    const { shell, window } = overlay();
    const update = vi.fn(async () => {});
    const stop = saveMoves(window, update);
    await shell.flush();
    shell.moveWindow("main", 10, 10);
    await shell.flush();
    stop();
    vi.advanceTimersByTime(1000);
    await shell.flush();
    expect(update).not.toHaveBeenCalled();
    expect(shell.listening("main")).not.toContain("window-moved");
  });

  it("stopping before the subscription was answered still ends it", async () => {
    const { shell, window } = overlay();
    const stop = saveMoves(window, vi.fn(async () => {}));
    stop();
    await shell.flush();
    expect(shell.listening("main")).not.toContain("window-moved");
  });
});
