import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createMemoryShell, createPlatform } from "../platform/testing";
import { createStore } from "../foundation";
import { applySavedPosition, followSavedPlace, saveMoves } from "./placement";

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
  // Only (-1, -1) is no place: a negative coordinate whose box still meets the screen is a place.
  it.each([
    [0, 0, { x: 0, y: 0 }],
    [120, 340, { x: 120, y: 340 }],
    [120, -5, { x: 120, y: -5 }],
    [-5, 120, { x: -5, y: 120 }],
    [-1, 120, { x: -1, y: 120 }],
    [-1, -1, { x: 100, y: 100 }],
    [Number.NaN, 120, { x: 100, y: 100 }],
  ])("saved (%d, %d) leaves the window at %o", async (x, y, expected) => {
    const { shell, window, state } = overlay();
    await applySavedPosition(window, { x, y });
    await shell.flush();
    expect(state.position).toEqual(expected);
  });

  it("a refused placement is dropped", async () => {
    const { shell, window, state } = overlay();
    shell.fail("window.set_position", "no such window");
    await applySavedPosition(window, { x: 5, y: 5 });
    await shell.flush();
    expect(state.position).toEqual({ x: 100, y: 100 });
  });

  // One 1920 x 1080 monitor whose work area ends at 1040 (a bottom panel). At scale 1 the character
  // box spans x 46.7 to 313.3 and y 152 to 552 of the window.
  it.each([
    ["the box's left edge just inside the right edge", { x: 1873, y: 100 }, true],
    ["only the empty 36 px left of the box on screen", { x: 1884, y: 100 }, false],
    ["right of the screen (a monitor removed)", { x: 2600, y: 100 }, false],
    ["the box's top just above the panel", { x: 100, y: 887 }, true],
    ["the box only over the panel", { x: 100, y: 888 }, false],
    ["below the screen", { x: 100, y: 1500 }, false],
  ])("one monitor, %s: placed %s", async (_case, place, placed) => {
    const { shell, window, state } = overlay();
    await applySavedPosition(window, place);
    await shell.flush();
    expect(state.position).toEqual(placed ? place : { x: 100, y: 100 });
  });

  it("a place on a second monitor is used", async () => {
    const { shell, window, state } = overlay();
    shell.monitors.push({
      name: "right",
      position: { x: 1920, y: 0 },
      size: { width: 2560, height: 1440 },
      scaleFactor: 2,
    });
    await applySavedPosition(window, { x: 2600, y: 100 });
    await shell.flush();
    expect(state.position).toEqual({ x: 2600, y: 100 });
  });

  it("the box follows the character's scale and the window's scale factor", async () => {
    // Scale 0.6 at scale factor 2: the box is 240 high from window y 312, so 624 physical px down.
    const { shell, window, state } = overlay();
    state.scaleFactor = 2;
    await applySavedPosition(window, { x: 100, y: 1040 - 624, scale: 0.6 });
    await shell.flush();
    expect(state.position).toEqual({ x: 100, y: 100 });
    await applySavedPosition(window, { x: 100, y: 1040 - 625, scale: 0.6 });
    await shell.flush();
    expect(state.position).toEqual({ x: 100, y: 415 });
  });

  it("a place on a monitor left of and above the primary one is used", async () => {
    const { shell, window, state } = overlay();
    shell.monitors.push({
      name: "upper left",
      position: { x: -1920, y: -1200 },
      size: { width: 1920, height: 1200 },
      scaleFactor: 1,
      workArea: { position: { x: -1920, y: -1200 }, size: { width: 1920, height: 1160 } },
    });
    await applySavedPosition(window, { x: -1500, y: -900 });
    await shell.flush();
    expect(state.position).toEqual({ x: -1500, y: -900 });
    // Left of every monitor: not used.
    await applySavedPosition(window, { x: -2600, y: -900 });
    await shell.flush();
    expect(state.position).toEqual({ x: -1500, y: -900 });
  });

  it("a monitor without a work area counts with its whole bounds", async () => {
    const { shell, window, state } = overlay();
    shell.monitors = [{ name: "bare", position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: 1 }];
    await applySavedPosition(window, { x: 100, y: 900 });
    await shell.flush();
    expect(state.position).toEqual({ x: 100, y: 900 });
  });

  it.each([
    [
      "the monitors cannot be read",
      (shell: ReturnType<typeof overlay>["shell"]) => shell.fail("window.available_monitors", "no display"),
    ],
    ["no monitor is reported", (shell: ReturnType<typeof overlay>["shell"]) => void (shell.monitors = [])],
  ])("when %s the saved place is used as it is", async (_case, arrange) => {
    const { shell, window, state } = overlay();
    arrange(shell);
    await applySavedPosition(window, { x: 2600, y: 100 });
    await shell.flush();
    expect(state.position).toEqual({ x: 2600, y: 100 });
  });

  it("a place it does not use stays saved: nothing moves, so nothing is written", async () => {
    const { shell, window, state } = overlay();
    const update = vi.fn(async () => {});
    saveMoves(window, update);
    await applySavedPosition(window, { x: 2600, y: 100 });
    await shell.flush();
    vi.advanceTimersByTime(5000);
    expect(state.position).toEqual({ x: 100, y: 100 });
    expect(update).not.toHaveBeenCalled();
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
    const stop = saveMoves(
      window,
      vi.fn(async () => {}),
    );
    stop();
    await shell.flush();
    expect(shell.listening("main")).not.toContain("window-moved");
  });
});

describe("followSavedPlace", () => {
  function placeSettings(x: number, y: number) {
    const update = vi.fn(async (patch: { overlay?: Partial<{ x: number; y: number }> }) => {
      const state = store.getState();
      store.setState({ settings: { ...state.settings, overlay: { ...state.settings.overlay, ...patch.overlay } } });
    });
    const store = createStore(() => ({ settings: { overlay: { x, y } }, update }));
    const setPlace = (place: { x: number; y: number }) =>
      store.setState({ settings: { overlay: { ...store.getState().settings.overlay, ...place } } });
    return { store: store as unknown as Parameters<typeof followSavedPlace>[1], update, setPlace };
  }

  it("a reset to no place leaves the running window where it stands; her next move saves a real place", async () => {
    const { shell, window, state } = overlay();
    const { store, update, setPlace } = placeSettings(300, 200);
    followSavedPlace(window, store);
    await shell.flush();
    vi.advanceTimersByTime(1000);
    expect(state.position).toEqual({ x: 300, y: 200 });
    // Placing the window at start was a move of its own, saved like any other.
    update.mockClear();

    // The settings window's reset, as it arrives through the key watch.
    setPlace({ x: -1, y: -1 });
    await shell.flush();
    vi.advanceTimersByTime(5000);
    await shell.flush();
    expect(state.position).toEqual({ x: 300, y: 200 });
    expect(update).not.toHaveBeenCalled();
    expect(store.getState().settings.overlay).toEqual({ x: -1, y: -1 });

    shell.moveWindow("main", 500, 300);
    await shell.flush();
    vi.advanceTimersByTime(500);
    expect(update.mock.calls).toEqual([[{ overlay: { x: 500, y: 300 } }]]);
    expect(store.getState().settings.overlay).toEqual({ x: 500, y: 300 });
  });

  it("places the window only at start: a place written later by the other window does not move it", async () => {
    const { shell, window, state } = overlay();
    const { store, setPlace } = placeSettings(-1, -1);
    const stop = followSavedPlace(window, store);
    await shell.flush();
    expect(state.position).toEqual({ x: 100, y: 100 });
    setPlace({ x: 40, y: 30 });
    await shell.flush();
    expect(state.position).toEqual({ x: 100, y: 100 });
    stop();
  });
});
