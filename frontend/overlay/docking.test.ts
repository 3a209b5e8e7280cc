import { beforeAll, describe, expect, it } from "vitest";
import type { Monitor } from "../platform";
import { createMemoryShell, createPlatform, setTransport, type MemoryShell } from "../platform/testing";
import { chatClampX, createChatDocking, resizeForChat } from "./docking";

const monitor = (x: number, width: number): Monitor => ({
  name: "m",
  position: { x, y: 0 },
  size: { width, height: 1080 },
  scaleFactor: 1,
});

describe("chatClampX", () => {
  it.each([
    ["at 1,800, scale 1.5, moves to 870", 1800, monitor(0, 1920), 1.5, 870],
    ["at 1,800, scale 1, moves to 1,220", 1800, monitor(0, 1920), 1, 1220],
    ["at 1,221 moves to 1,220", 1221, monitor(0, 1920), 1, 1220],
    ["exactly at the limit stays", 1220, monitor(0, 1920), 1, null],
    ["at 100 stays", 100, monitor(0, 1920), 1.5, null],
    ["on a monitor at -1,920 is limited from its own edge", -100, monitor(-1920, 1920), 1, -700],
    ["is never pushed left of the monitor", -1000, monitor(-1920, 600), 1, -1920],
    ["rounds the physical width half up (787.5 to 788)", 1200, monitor(0, 1920), 1.125, 1132],
    ["stays without a monitor", 1800, null, 1.5, null],
  ])("the window %s", (_what, x, screen, scale, expected) => {
    expect(chatClampX({ x, y: 40 }, screen, scale, 700)).toBe(expected);
  });
});

function overlay(position = { x: 1800, y: 40 }, scaleFactor = 1.5, screen: Monitor | null = monitor(0, 1920)) {
  const shell = createMemoryShell();
  const state = shell.window("main");
  Object.assign(state, { position, scaleFactor, monitor: screen });
  setTransport(shell.transport("main"));
  return { shell, state, window: createPlatform(shell.transport("main")).getCurrentWindow() };
}

const sizeCalls = (shell: MemoryShell) =>
  shell.calls.filter((call) => call.cmd.startsWith("window.set_")).map((call) => call.cmd.slice(7));

describe("resizeForChat", () => {
  beforeAll(() => {
    setTransport(createMemoryShell().transport("main"));
  });

  it("opening near the right edge moves the window in, then widens it; closing keeps the left edge", async () => {
    const { shell, state, window } = overlay();
    await resizeForChat(window, true);
    expect(state.position).toEqual({ x: 870, y: 40 });
    expect(state.size).toEqual({ width: 700, height: 600 });
    expect(state.resizable).toBe(false);
    expect(sizeCalls(shell)).toEqual(["set_position", "set_resizable", "set_size", "set_resizable"]);

    await resizeForChat(window, false);
    expect(state.position).toEqual({ x: 870, y: 40 });
    expect(state.size).toEqual({ width: 360, height: 600 });
  });

  it("closing never asks where the window or the monitor is", async () => {
    const { shell, window } = overlay();
    await resizeForChat(window, false);
    expect(shell.calls.map((call) => call.cmd)).toEqual([
      "window.set_resizable",
      "window.set_size",
      "window.set_resizable",
    ]);
  });

  it("without a monitor the window widens where it is", async () => {
    const { state, window } = overlay({ x: 1800, y: 40 }, 1.5, null);
    await resizeForChat(window, true);
    expect(state.position).toEqual({ x: 1800, y: 40 });
    expect(state.size.width).toBe(700);
  });
});

describe("createChatDocking", () => {
  it("a failed step stops the pass and is logged", async () => {
    const { shell, state, window } = overlay();
    shell.fail("window.set_size", "size refused", 1);
    createChatDocking(window).follow(true);
    await shell.flush();
    expect(shell.logs).toEqual(["[webview:error] chat resize: size refused"]);
    expect(state.position).toEqual({ x: 870, y: 40 });
    expect(state.size.width).toBe(360);
    // The step after the failed one did not run: resizing stays allowed.
    expect(state.resizable).toBe(true);
  });

  it("a failed query is logged and moves nothing", async () => {
    const { shell, state, window } = overlay();
    shell.fail("window.current_monitor", "no display", 1);
    createChatDocking(window).follow(true);
    await shell.flush();
    expect(shell.logs).toEqual(["[webview:error] chat resize: no display"]);
    expect(state).toMatchObject({ position: { x: 1800, y: 40 }, size: { width: 360 }, resizable: false });
  });

  it.each([
    [[true, false], 360],
    [[true, false, true], 700],
    [[false, true, false, true, false], 360],
  ])("toggled quickly %j, the window ends %i wide", async (values, width) => {
    const { shell, state, window } = overlay();
    // The first pass is held in its queries while the later values arrive.
    const held = shell.pause("window.outer_position");
    const docking = createChatDocking(window);
    for (const value of values) {
      docking.follow(value);
      await shell.flush();
    }
    held.release();
    await shell.flush();
    expect(state.size).toEqual({ width, height: 600 });
    expect(state.resizable).toBe(false);
    expect(shell.logs).toEqual([]);
  });

  it("stopped with the chat open, it narrows the window and follows nothing more", async () => {
    const { shell, state, window } = overlay({ x: 100, y: 40 });
    const docking = createChatDocking(window);
    docking.follow(true);
    await shell.flush();
    expect(state.size.width).toBe(700);
    docking.stop();
    docking.follow(true);
    await shell.flush();
    expect(state).toMatchObject({ size: { width: 360, height: 600 }, resizable: false });
  });

  it("stopped with the chat closed, it resizes nothing more", async () => {
    const { shell, window } = overlay({ x: 100, y: 40 });
    const docking = createChatDocking(window);
    docking.follow(false);
    await shell.flush();
    const before = sizeCalls(shell).length;
    docking.stop();
    await shell.flush();
    expect(sizeCalls(shell)).toHaveLength(before);
  });

  it("a new docking's pass runs after the old one's, so the old one's last size cannot land after it", async () => {
    const { shell, state, window } = overlay({ x: 100, y: 40 });
    // The old screen opened the chat; its pass is still in its queries when the screen goes away and
    // the next one mounts.
    const held = shell.pause("window.outer_position");
    const old = createChatDocking(window);
    old.follow(true);
    await shell.flush();
    old.stop();
    createChatDocking(window).follow(false);
    await shell.flush();
    held.release();
    await shell.flush();
    expect(state.size).toEqual({ width: 360, height: 600 });
    const sizes = shell.calls.filter((call) => call.cmd === "window.set_size").map((call) => call.args.width);
    expect(sizes.at(-1)).toBe(360);
    expect(sizes).toEqual([700, 360]);
  });
});
