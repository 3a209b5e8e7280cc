import { afterEach, describe, expect, it, vi } from "vitest";
import { createMemoryShell } from "../platform/testing";
import { posePaths } from "./overlayBootstrap";
import { loadOverlayPage, recordImages, serveManifest, testManifest } from "./testSupport";

afterEach(() => {
  vi.unstubAllGlobals();
});

const loads = (shell: ReturnType<typeof createMemoryShell>) =>
  shell.calls.filter((call) => call.cmd === "store.load").map((call) => call.args.path);

async function boot(shell = createMemoryShell()) {
  const page = await loadOverlayPage(shell);
  const onManifest = vi.fn();
  let mounted = true;
  const run = page.runOverlayBootstrap({ isMounted: () => mounted, onManifest });
  return { shell, page, onManifest, run, unmount: () => (mounted = false) };
}

describe("overlay start-up", () => {
  it("starts settings, focus timer and alarms one after the other, then the character", async () => {
    const fetchMock = serveManifest();
    const images = recordImages();
    const shell = createMemoryShell();
    // The settings store's read is held: nothing after it may start meanwhile.
    const held = shell.pause("store.get");
    const { page, onManifest, run } = await boot(shell);
    await shell.flush();
    expect(loads(shell)).toEqual(["settings.json"]);
    expect(fetchMock).not.toHaveBeenCalled();

    held.release();
    await run;
    expect(loads(shell)).toEqual(["settings.json", "stats.json", "alarms.json"]);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(fetchMock.mock.calls[0]![0]).toBe("/characters/tovu/v1/manifest.json");
    expect(page.settingsStore.getState().loaded).toBe(true);
    expect(page.alarmStore.getState().loaded).toBe(true);
    expect(onManifest).toHaveBeenCalledWith(testManifest);

    expect(images).toEqual(Object.values(testManifest.assets.poses!).map((path) => `/characters/tovu/v1/${path}`));
    await shell.flush();
    expect(shell.logs).toEqual(["[webview:info] overlay ready"]);
    const character = page.characterStore.getState();
    expect(character.current()).toBe("hover");
    expect(character.bubble?.text).toBe("안녕하세요! 오늘도 함께해요 ✨");
  });

  it.each([
    ["settings", "settingsStore", "disk full", "bootstrap settings: disk full"],
    ["pomodoro", "focusTimerStore", new Error("unreadable"), "bootstrap pomodoro: Error: unreadable"],
    ["alarms", "alarmStore", "gone", "bootstrap alarms: gone"],
  ] as const)("a failed %s start is logged and the rest goes on", async (_part, store, failure, line) => {
    serveManifest();
    recordImages();
    const shell = createMemoryShell();
    const page = await loadOverlayPage(shell);
    page[store].setState({ init: () => Promise.reject(failure) });
    await page.runOverlayBootstrap({ isMounted: () => true, onManifest: () => {} });
    await shell.flush();
    expect(shell.logs).toEqual([`[webview:error] ${line}`, "[webview:info] overlay ready"]);
  });

  it("settings.json that cannot be opened: one error line, the character still comes", async () => {
    serveManifest();
    recordImages();
    const shell = createMemoryShell();
    shell.fail("store.load", "permission denied", 1);
    const { page, onManifest, run } = await boot(shell);
    await run;
    await shell.flush();
    expect(shell.logs).toEqual([
      "[webview:error] bootstrap settings: permission denied",
      "[webview:info] overlay ready",
    ]);
    expect(page.settingsStore.getState().loaded).toBe(false);
    expect(onManifest).toHaveBeenCalled();
  });

  it("a manifest that cannot be loaded ends the start-up without a word", async () => {
    serveManifest(null);
    const images = recordImages();
    const { shell, page, onManifest, run } = await boot();
    await run;
    await shell.flush();
    expect(onManifest).not.toHaveBeenCalled();
    expect(images).toEqual([]);
    expect(shell.logs).toEqual([]);
    expect(page.characterStore.getState().current()).toBe("idle");
    expect(page.characterStore.getState().bubble).toBeNull();
  });

  it("a screen gone before the manifest arrived neither draws nor greets", async () => {
    serveManifest();
    recordImages();
    const { shell, page, onManifest, run, unmount } = await boot();
    unmount();
    await run;
    await shell.flush();
    expect(onManifest).not.toHaveBeenCalled();
    expect(shell.logs).toEqual([]);
    expect(page.characterStore.getState().current()).toBe("idle");
  });

  it("hands every pose address to the screen's own loader when it has one, before the ready line", async () => {
    serveManifest();
    const images = recordImages();
    const shell = createMemoryShell();
    const page = await loadOverlayPage(shell);
    const warmPoses = vi.fn(() => expect(shell.logs).toEqual([]));
    await page.runOverlayBootstrap({ isMounted: () => true, onManifest: () => {}, warmPoses });
    await shell.flush();
    expect(warmPoses).toHaveBeenCalledWith(
      Object.values(testManifest.assets.poses!).map((path) => `/characters/tovu/v1/${path}`),
      testManifest,
    );
    expect(images).toEqual([]);
    expect(shell.logs).toEqual(["[webview:info] overlay ready"]);
  });
});

describe("posePaths", () => {
  it("takes the paths in the group's order and skips empty entries; none without the group", () => {
    const manifest = { ...testManifest, assets: { poses: { a: "poses/a.png", b: null, c: "poses/c.png" } } };
    expect(posePaths(manifest)).toEqual(["poses/a.png", "poses/c.png"]);
    expect(posePaths({ ...testManifest, assets: {} })).toEqual([]);
  });
});
