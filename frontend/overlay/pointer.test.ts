import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createCharacterStore } from "../character";
import { createMemoryShell, createPlatform } from "../platform/testing";
import { createPointerController, type PagePoint } from "./pointer";

beforeEach(() => {
  vi.useFakeTimers({ now: new Date("2026-03-02T01:00:00Z") });
});
afterEach(() => {
  vi.useRealTimers();
});

function setup() {
  const shell = createMemoryShell();
  const character = createCharacterStore();
  const page = new EventTarget();
  const menus: PagePoint[] = [];
  const pointer = createPointerController({
    character,
    window: createPlatform(shell.transport("main")).getCurrentWindow(),
    page,
    openMenu: (point) => menus.push(point),
  });
  const send = (type: string, clientX: number, clientY: number) =>
    page.dispatchEvent(Object.assign(new Event(type), { clientX, clientY }));
  return {
    shell,
    character,
    pointer,
    menus,
    state: () => character.getState(),
    press: (x = 100, y = 200, button = 0) => pointer.posePress({ button, clientX: x, clientY: y }),
    page,
    move: (x: number, y: number) => send("pointermove", x, y),
    hover: (x: number, y: number) => send("mousemove", x, y),
    release: (x = 100, y = 200) => send("pointerup", x, y),
    drags: () => shell.window("main").drags,
  };
}

describe("press, drag and click", () => {
  it.each([
    ["5 px across", 105, 200],
    ["5 px on a slant (3, 4)", 103, 204],
  ])("a press that moved %s is a click", async (_what, x, y) => {
    const t = setup();
    t.press();
    t.move(x, y);
    t.release(x, y);
    await t.shell.flush();
    expect(t.drags()).toBe(0);
    expect(t.state().current()).toBe("click_react");
    expect(t.state().bubble).not.toBeNull();
    vi.advanceTimersByTime(2000);
    expect(t.state().current()).toBe("idle");
  });

  it("a press that moved 6 px starts the window drag and gives no click afterwards", async () => {
    const t = setup();
    t.press();
    t.move(103, 202);
    t.move(106, 200);
    await t.shell.flush();
    expect(t.drags()).toBe(1);
    expect(t.state().current()).toBe("dragging");
    expect(t.state().bubble).toBeNull();
    // Further moves and the release belong to the system's drag.
    t.move(300, 300);
    t.release(300, 300);
    await t.shell.flush();
    expect(t.drags()).toBe(1);
    vi.advanceTimersByTime(900);
    expect(t.state().current()).toBe("idle");
  });

  it("a drag the shell refuses changes nothing more", async () => {
    const t = setup();
    t.shell.window("main").pointerPressed = false;
    t.press();
    t.move(120, 200);
    await t.shell.flush();
    expect(t.state().current()).toBe("dragging");
    t.release();
    expect(t.state().current()).toBe("dragging");
  });

  it.each([
    ["middle", 1],
    ["secondary", 2],
  ])("a %s press is ignored: no activity, no tracking", (_what, button) => {
    const t = setup();
    const before = t.state().lastActivityAt;
    t.state().setBase("sleepy");
    vi.advanceTimersByTime(5000);
    t.press(100, 200, button);
    t.release();
    expect(t.state().lastActivityAt).toBe(before);
    expect(t.state().base).toBe("sleepy");
    expect(t.state().current()).toBe("sleepy");
  });

  it("a primary press counts as activity and wakes the character", () => {
    const t = setup();
    t.state().setBase("sleepy");
    vi.advanceTimersByTime(5000);
    t.press();
    expect(t.state().lastActivityAt).toBe(Date.now());
    expect(t.state().base).toBe("idle");
  });

  it("a click while an alarm is held only ends the hold; the next click reacts", () => {
    const t = setup();
    t.state().holdReact("reminder", "회의 시간이에요");
    t.press();
    t.release();
    expect(t.state().hold).toBe(false);
    expect(t.state().current()).toBe("idle");
    expect(t.state().bubble).toBeNull();
    t.press();
    t.release();
    expect(t.state().current()).toBe("click_react");
  });

  it("a release without a press, and a second release, do nothing", () => {
    const t = setup();
    t.release();
    expect(t.state().current()).toBe("idle");
    t.press();
    t.release();
    vi.advanceTimersByTime(2000);
    t.release();
    expect(t.state().current()).toBe("idle");
  });

  it("stop ends the tracking", () => {
    const t = setup();
    t.press();
    t.pointer.stop();
    t.release();
    expect(t.state().current()).toBe("idle");
  });
});

describe("hover", () => {
  it("reacts at most once every 30 s, and only on an idle character", () => {
    const t = setup();
    const react = vi.spyOn(t.state(), "react");
    t.pointer.poseEnter();
    expect(t.state().current()).toBe("hover");
    expect(t.state().bubble).toBeNull();
    vi.advanceTimersByTime(10_000);
    t.pointer.poseEnter();
    vi.advanceTimersByTime(19_999);
    t.pointer.poseEnter();
    expect(react).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1);
    t.pointer.poseEnter();
    expect(react).toHaveBeenCalledTimes(2);
    expect(react).toHaveBeenLastCalledWith("hover", 1200);
  });

  it("while focusing records the activity without a reaction", () => {
    const t = setup();
    t.state().setBase("focus");
    vi.advanceTimersByTime(5000);
    t.pointer.poseEnter();
    expect(t.state().lastActivityAt).toBe(Date.now());
    expect(t.state().current()).toBe("focus");
  });

  it("a hover over a reaction does not use up the 30 s", () => {
    const t = setup();
    t.state().react("click_react", 2000);
    t.pointer.poseEnter();
    vi.advanceTimersByTime(2000);
    t.pointer.poseEnter();
    expect(t.state().current()).toBe("hover");
  });

  it("wakes a sleeping character, which then greets", () => {
    const t = setup();
    t.state().setBase("sleepy");
    t.pointer.poseEnter();
    expect(t.state().base).toBe("idle");
    expect(t.state().current()).toBe("hover");
  });
});

describe("activity and the root element", () => {
  it("a mouse move over the page is activity and wakes her", () => {
    const t = setup();
    t.state().setBase("sleepy");
    vi.advanceTimersByTime(5000);
    t.hover(10, 10);
    expect(t.state().lastActivityAt).toBe(Date.now());
    expect(t.state().base).toBe("idle");
  });

  it("after a noted move no listener hears moves for the quiet time; the next move after it is noted", () => {
    const t = setup();
    const listening = vi.spyOn(t.page, "addEventListener");
    vi.advanceTimersByTime(5000);
    t.hover(10, 10);
    const noted = t.state().lastActivityAt;
    const touches = vi.spyOn(t.state(), "touch");
    for (let i = 0; i < 9; i++) {
      vi.advanceTimersByTime(100);
      t.hover(20 + i, 10);
    }
    expect(touches).not.toHaveBeenCalled();
    expect(listening).not.toHaveBeenCalled();
    vi.advanceTimersByTime(100);
    expect(listening).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1500);
    t.hover(40, 10);
    expect(t.state().lastActivityAt).toBe(noted + 2500);
  });

  it("stops listening for activity when stopped", () => {
    const t = setup();
    t.pointer.stop();
    vi.advanceTimersByTime(5000);
    t.hover(10, 10);
    vi.advanceTimersByTime(5000);
    t.hover(10, 10);
    expect(t.state().lastActivityAt).toBe(Date.now() - 10_000);
  });

  it("a right click suppresses the system's menu and asks for ours at the pointer", () => {
    const t = setup();
    const preventDefault = vi.fn();
    t.pointer.rootContextMenu({ clientX: 300, clientY: 500, preventDefault });
    t.pointer.rootContextMenu({ clientX: 20, clientY: 30, preventDefault });
    expect(preventDefault).toHaveBeenCalledTimes(2);
    expect(t.menus).toEqual([
      { x: 300, y: 500 },
      { x: 20, y: 30 },
    ]);
  });
});
