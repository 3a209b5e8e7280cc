import { act, cleanup, render } from "@testing-library/preact";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { createMemoryShell, type MemoryShell, type MemoryShellOptions } from "../platform/testing";
import { loadOverlayPage, recordImages, serveManifest, testManifest } from "./testSupport";
import type { OverlayMenuInputs, OverlayViewProps } from "./view";

// The drawing is OverlayView's: here it only records what the screen hands it.
const seen = vi.hoisted(() => ({ view: null as OverlayViewProps | null, menu: null as OverlayMenuInputs | null }));
vi.mock("./view", async (importOriginal) => ({
  ...(await importOriginal<typeof import("./view")>()),
  OverlayView: (props: OverlayViewProps) => {
    seen.view = props;
    return <div data-testid="overlay-view" />;
  },
  overlayMenuItems: (inputs: OverlayMenuInputs) => {
    seen.menu = inputs;
    return [];
  },
}));

// The first load of the screen's modules compiles them; on a busy machine that alone can outlast a
// test's time limit, so it happens here, once.
beforeAll(() => import("./index"), 60_000);

beforeEach(() => {
  vi.useFakeTimers({ now: new Date("2026-03-02T01:00:00Z") });
  seen.view = null;
  seen.menu = null;
  recordImages();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const stored = (overlay: Record<string, unknown>, more: Record<string, unknown> = {}): MemoryShellOptions => ({
  files: { "settings.json": { settings: { overlay, ...more } } },
});

async function mount(options: MemoryShellOptions = {}, manifest: "served" | "missing" = "served") {
  serveManifest(manifest === "served" ? undefined : null);
  const shell = createMemoryShell(options);
  const page = await loadOverlayPage(shell);
  const checkDue = vi.fn(async () => {});
  page.alarmStore.setState({ checkDue });
  const screen = render(<page.OverlayWindow />);
  await settle(shell);
  return { shell, page, screen, checkDue, window: shell.window("main") };
}

async function settle(shell: MemoryShell) {
  for (let i = 0; i < 3; i++) {
    await act(async () => {
      await shell.flush();
    });
  }
}

const view = () => {
  if (!seen.view) throw new Error("the overlay view is not drawn");
  return seen.view;
};
const savedSettings = (shell: MemoryShell) =>
  (shell.storeContent("settings.json")?.settings ?? {}) as {
    overlay?: { x: number; y: number };
    showPinnedMessage?: boolean;
  };

describe("OverlayWindow", () => {
  it("draws the greeting character once started, with the saved place and modes applied", async () => {
    const { shell, window, screen } = await mount(stored({ x: 40, y: 60, alwaysOnTop: false, clickThrough: true }));
    expect(screen.queryByTestId("overlay-view")).not.toBeNull();
    // Nothing of her is drawn until her first pose picture has loaded.
    expect(view().poseReady).toBe(false);
    await act(() => view().onPoseLoad!());
    expect(view()).toMatchObject({
      poseReady: true,
      poseUrl: "/characters/tovu/v1/poses/greeting.png",
      effectUrl: "/characters/tovu/v1/effects/heart_effect.png",
      scale: 1,
      bubble: { text: "안녕하세요! 오늘도 함께해요 ✨", pinned: false },
      chatOpen: false,
    });
    expect(shell.logs).toEqual(["[webview:info] overlay ready"]);
    expect(window).toMatchObject({ position: { x: 40, y: 60 }, alwaysOnTop: false, ignoreCursor: true });
    // The pass at mount makes the window 360 by 600 without looking at the monitor. The window starts
    // at that size, so the call itself is what shows the pass ran.
    expect(shell.calls.filter((call) => call.cmd === "window.set_size").map((call) => call.args)).toEqual([
      { label: "main", width: 360, height: 600 },
    ]);
    expect(window.size).toEqual({ width: 360, height: 600 });
    expect(shell.calls.some((call) => call.cmd === "window.current_monitor")).toBe(false);
  });

  it("draws the poses and the effects from the shell's copies at their drawn size, not from their files", async () => {
    // The shell answers a picture's address with "?height=N" on its own pages with its copy N pixels high.
    vi.stubGlobal("location", new URL("tovu://localhost/"));
    const asked: string[] = [];
    let copies = 0;
    vi.spyOn(URL, "createObjectURL").mockImplementation(() => `blob:copy-${++copies}`);
    vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => {});
    const files = serveManifest();
    files.mockImplementation(async (url: string) => {
      if (url.endsWith("manifest.json"))
        return { json: async () => structuredClone(testManifest), url } as unknown as Response;
      asked.push(url);
      return { ok: true, blob: async () => new Blob([url]), url } as unknown as Response;
    });
    const shell = createMemoryShell();
    const page = await loadOverlayPage(shell);
    page.alarmStore.setState({ checkDue: vi.fn(async () => {}) });
    render(<page.OverlayWindow />);
    const copied = () => Boolean(seen.view?.poseUrl.startsWith("blob:") && seen.view.effectUrl?.startsWith("blob:"));
    for (let i = 0; i < 20 && !copied(); i++) await settle(shell);

    expect(view().poseUrl).toMatch(/^blob:copy-/);
    expect(view().effectUrl).toMatch(/^blob:copy-/);
    // At scale 1 and one device pixel per CSS pixel: the pose box at the largest offered scale (460 px),
    // the effect at 64 px times that scale (74 px). No picture is fetched whole.
    expect(asked).toContain("/characters/tovu/v1/poses/greeting.png?height=460");
    expect(asked).toContain("/characters/tovu/v1/effects/heart_effect.png?height=74");
    expect(asked.filter((url) => url.includes("/effects/") && !url.endsWith("?height=74"))).toEqual([]);
    expect(asked.filter((url) => url.includes("/poses/") && !url.endsWith("?height=460"))).toEqual([]);
  });

  it("with no pose picture named there is nothing to wait for", async () => {
    serveManifest({ ...testManifest, assets: { ...testManifest.assets, poses: {}, concept: {} } });
    const shell = createMemoryShell();
    const page = await loadOverlayPage(shell);
    render(<page.OverlayWindow />);
    await settle(shell);
    expect(view()).toMatchObject({ poseUrl: "", poseReady: true });
  });

  it("without a manifest draws nothing, while the clocks and the modes still run", async () => {
    const { shell, window, screen, checkDue } = await mount(stored({ alwaysOnTop: false }), "missing");
    expect(seen.view).toBeNull();
    expect(screen.container.textContent).toBe("");
    expect(screen.container.firstElementChild?.children.length ?? 0).toBe(0);
    expect(shell.logs).toEqual([]);
    expect(window.alwaysOnTop).toBe(false);
    vi.advanceTimersByTime(10_000);
    expect(checkDue).toHaveBeenCalledTimes(2);
  });

  it("saves a drag's final place 500 ms after the last move", async () => {
    const { shell } = await mount();
    shell.moveWindow("main", 500, 300);
    shell.moveWindow("main", 520, 310);
    await settle(shell);
    vi.advanceTimersByTime(499);
    await settle(shell);
    expect(savedSettings(shell).overlay).toBeUndefined();
    vi.advanceTimersByTime(1);
    await settle(shell);
    expect(savedSettings(shell).overlay).toMatchObject({ x: 520, y: 310, alwaysOnTop: true });
  });

  it("a quit before the 500 ms have passed writes the moved place at once, then answers the shell", async () => {
    const { shell } = await mount();
    shell.moveWindow("main", 520, 310);
    await settle(shell);
    const before = shell.calls.length;
    shell.emit("flush-pending-writes");
    await settle(shell);
    expect(savedSettings(shell).overlay).toMatchObject({ x: 520, y: 310 });
    const after = shell.calls.slice(before).map((call) => (call.cmd === "event.emit" ? call.args.event : call.cmd));
    expect(after).toEqual(["store.set", "store.save", "pending-writes-flushed"]);
    // The delayed save does not come on top.
    vi.advanceTimersByTime(1000);
    await settle(shell);
    expect(shell.calls.slice(before).filter((call) => call.cmd === "store.save")).toHaveLength(1);
  });

  it("follows the chat toggle with the window's width", async () => {
    const { shell, window } = await mount();
    window.position = { x: 1800, y: 40 };
    await act(() => view().onChatToggle());
    await settle(shell);
    expect(view().chatOpen).toBe(true);
    expect(window).toMatchObject({ position: { x: 1220, y: 40 }, size: { width: 700, height: 600 } });
    await act(() => view().onChatToggle());
    await settle(shell);
    expect(window).toMatchObject({ position: { x: 1220, y: 40 }, size: { width: 360, height: 600 } });
  });

  it("opens the menu at the right click and runs its four actions", async () => {
    const { shell, window } = await mount(stored({}, { showPinnedMessage: false }));
    const preventDefault = vi.fn();
    const rightClick = { clientX: 300, clientY: 500, preventDefault } as unknown as Parameters<
      NonNullable<OverlayViewProps["onRootContextMenu"]>
    >[0];
    await act(() => view().onRootContextMenu!(rightClick));
    expect(preventDefault).toHaveBeenCalled();
    expect(view().menu).toMatchObject({ x: 300, y: 500 });
    expect(seen.menu).toMatchObject({ chatOpen: false, showPinnedMessage: false });

    await act(() => seen.menu!.onTogglePinnedMessage());
    await settle(shell);
    expect(savedSettings(shell).showPinnedMessage).toBe(true);
    expect(seen.menu).toMatchObject({ showPinnedMessage: true });

    await act(() => seen.menu!.onToggleChat());
    await settle(shell);
    expect(seen.menu).toMatchObject({ chatOpen: true });
    expect(window.size.width).toBe(700);

    await act(() => seen.menu!.onOpenSettings());
    await settle(shell);
    expect(shell.window("settings")).toMatchObject({ visible: true, focused: true });

    await act(() => seen.menu!.onHide());
    await settle(shell);
    expect(window.visible).toBe(false);

    await act(() => view().menu!.onClose());
    expect(view().menu ?? null).toBeNull();
  });

  it("draws the held alarm over everything and keeps the window on top until a click", async () => {
    const { shell, page, window } = await mount(stored({ alwaysOnTop: false }));
    await act(() => page.characterStore.getState().holdReact("reminder", "회의 시간이에요"));
    await settle(shell);
    expect(view().poseUrl).toBe("/characters/tovu/v1/poses/alarm_alert.png");
    expect(view().effectUrl).toBeNull(); // the test kit has no alert effect
    expect(window.alwaysOnTop).toBe(true);
    const press = { button: 0, clientX: 10, clientY: 10 } as unknown as Parameters<
      NonNullable<OverlayViewProps["onPosePointerDown"]>
    >[0];
    await act(() => view().onPosePointerDown!(press));
    await act(() => {
      globalThis.dispatchEvent(Object.assign(new Event("pointerup"), { clientX: 10, clientY: 10 }));
    });
    await settle(shell);
    expect(page.characterStore.getState().hold).toBe(false);
    expect(window.alwaysOnTop).toBe(false);
  });

  it("gone with the chat open (a sign-out), narrows the window back to the character column", async () => {
    const { shell, window, screen } = await mount();
    await act(() => view().onChatToggle());
    await settle(shell);
    expect(window.size.width).toBe(700);
    act(() => screen.unmount());
    await settle(shell);
    expect(window).toMatchObject({ size: { width: 360, height: 600 }, resizable: false });
  });

  it("once gone, runs no clock, saves no move and follows no setting", async () => {
    const { shell, page, window, screen, checkDue } = await mount();
    act(() => screen.unmount());
    await settle(shell);
    shell.moveWindow("main", 700, 700);
    page.settingsStore.setState({
      settings: {
        ...page.settingsStore.getState().settings,
        overlay: { ...page.settingsStore.getState().settings.overlay, clickThrough: true },
      },
    });
    vi.advanceTimersByTime(600_000);
    await settle(shell);
    expect(checkDue).not.toHaveBeenCalled();
    expect(page.characterStore.getState().base).toBe("idle");
    expect(savedSettings(shell).overlay).toBeUndefined();
    expect(window.ignoreCursor).toBe(false);
    expect(shell.listening("main")).not.toContain("window-moved");
  });

  it("mounted again (after a new sign-in) starts afresh: ready line, greeting, saved place", async () => {
    const { shell, page, screen } = await mount(stored({ x: 40, y: 60 }));
    act(() => screen.unmount());
    act(() => {
      vi.advanceTimersByTime(5000);
    });
    expect(page.characterStore.getState().current()).toBe("idle");
    render(<page.OverlayWindow />);
    await settle(shell);
    expect(shell.logs).toEqual(["[webview:info] overlay ready", "[webview:info] overlay ready"]);
    expect(page.characterStore.getState().current()).toBe("hover");
    expect(shell.calls.filter((call) => call.cmd === "window.set_position")).toHaveLength(2);
    // Each file was opened once: the stores keep what they read.
    expect(shell.calls.filter((call) => call.cmd === "store.load" && call.args.path === "settings.json")).toHaveLength(
      1,
    );
  });

  it("a settings store that could not load leaves placement, saving and modes alone", async () => {
    serveManifest();
    const shell = createMemoryShell(stored({ x: 40, y: 60, alwaysOnTop: false }));
    shell.fail("store.load", "permission denied", 1);
    const page = await loadOverlayPage(shell);
    render(<page.OverlayWindow />);
    await settle(shell);
    const window = shell.window("main");
    expect(shell.logs).toEqual([
      "[webview:error] bootstrap settings: permission denied",
      "[webview:info] overlay ready",
    ]);
    expect(window).toMatchObject({ position: { x: 100, y: 100 }, alwaysOnTop: true });
    expect(shell.listening("main")).not.toContain("window-moved");
    expect(seen.view?.scale).toBe(1);
  });
});
