import { act, cleanup, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createMemoryShell, openWindow, type MemoryShell, type MemoryShellOptions } from "../platform/testing";

const session = { token: "f".repeat(64), user: { id: "u-1" } };
const signedIn = { "auth.json": { auth: { session } } };

const manifest = {
  characterId: "tovu",
  version: "v1",
  assets: { poses: { idle_default: "poses/idle_default.png", greeting: "poses/greeting.png" }, effects: {} },
};

/** The page's fetch: the character's manifest, and the web service's balance. */
function serveManifest() {
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string) =>
      String(url).endsWith("/api/account/me")
        ? Response.json({ credits: 5 })
        : Response.json(structuredClone(manifest)),
    ),
  );
}

beforeEach(() => {
  // The pose images are only asked for, never loaded.
  vi.stubGlobal(
    "Image",
    class {
      src = "";
    },
  );
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  document.documentElement.className = "";
});

async function settle(shell: MemoryShell) {
  for (let i = 0; i < 3; i++) {
    await act(async () => {
      await shell.flush();
    });
  }
}

const loadRoot = (shell: MemoryShell, label: string) =>
  openWindow(shell, label, async () => {
    const [root, { authStore }, { loadKeyValueFile }, { characterStore }] = await Promise.all([
      import("./AppRoot"),
      import("../account"),
      import("../foundation"),
      import("../character"),
    ]);
    return { ...root, authStore, loadKeyValueFile, characterStore };
  });

async function mountRoot(options: MemoryShellOptions, label = "main") {
  serveManifest();
  const shell = createMemoryShell({ windows: ["main", "settings", "companion"], autoSaveMs: null, ...options });
  const page = await loadRoot(shell, label);
  const view = render(<page.AppRoot />);
  await settle(shell);
  return { shell, page, view };
}

/** "settings", "overlay" (before or after the character is drawn), or undefined for none. */
const shownScreen = (container: Element) =>
  container.querySelector("[data-screen]")?.getAttribute("data-screen") ??
  (container.querySelector('img[src*="/characters/"]') ? "overlay" : undefined);

/** Another window takes the session away, as clearing the "auth" key does. */
async function signOutElsewhere(shell: MemoryShell) {
  const settings = await openWindow(shell, "settings", () => import("../foundation"));
  const file = await settings.loadKeyValueFile("auth.json");
  return async () => {
    await file.delete("auth");
    await file.save();
  };
}

describe("AppRoot", () => {
  it.each([
    ["main", "overlay", false],
    ["settings", "settings", true],
  ])("in the window labelled %s shows the %s screen once signed in", async (label, shown, settingsClass) => {
    const { view } = await mountRoot({ files: signedIn }, label);
    expect(shownScreen(view.container)).toBe(shown);
    expect(document.documentElement.classList.contains("settings-window")).toBe(settingsClass);
  });

  it.each(["main", "settings"])(
    "in the window labelled %s shows the sign-in card and no screen when signed out",
    async (label) => {
      const { view } = await mountRoot({}, label);
      expect(screen.getByText("Tovu 시작하기")).toBeTruthy();
      expect(shownScreen(view.container)).toBeUndefined();
    },
  );

  it("with click-through on, a sign-out lets the card take the pointer and the next sign-in passes it through again", async () => {
    const { shell, page, view } = await mountRoot({
      files: { ...signedIn, "settings.json": { settings: { overlay: { clickThrough: true } } } },
    });
    expect(shell.logs).toContain("[webview:info] overlay ready");
    expect(shell.window("main").ignoreCursor).toBe(true);

    const signOut = await signOutElsewhere(shell);
    await act(signOut);
    await settle(shell);
    expect(shownScreen(view.container)).toBeUndefined();
    expect(screen.getByRole("button", { name: "Google로 로그인" })).toBeTruthy();
    expect(shell.window("main").ignoreCursor).toBe(false);

    await act(async () => {
      await page.authStore.getState().login();
    });
    shell.emit("oauth-payload", Buffer.from(JSON.stringify(session)).toString("base64url"));
    await settle(shell);
    expect(shownScreen(view.container)).toBe("overlay");
    expect(shell.window("main").ignoreCursor).toBe(true);
  });

  it("an overlay removed while its settings still load does nothing once the load is released", async () => {
    serveManifest();
    const shell = createMemoryShell({
      autoSaveMs: null,
      files: { ...signedIn, "settings.json": { settings: { overlay: { x: 40, y: 60, clickThrough: true } } } },
    });
    const page = await loadRoot(shell, "main");
    const signOut = await signOutElsewhere(shell);
    await page.authStore.getState().init();
    const settingsLoad = shell.pause("store.load");
    const view = render(<page.AppRoot />);
    await act(async () => {
      await vi.waitFor(() => expect(settingsLoad.pending).toBe(1));
    });
    expect(shownScreen(view.container)).toBe("overlay");

    // Outside act and before any timer can run: the removal is seen the moment it is drawn, and the
    // settings arrive right after it, before a frame has passed.
    await signOut();
    for (let i = 0; i < 1000 && shownScreen(view.container) !== undefined; i++) await Promise.resolve();
    expect(shownScreen(view.container)).toBeUndefined();
    const callsBefore = shell.calls.length;
    settingsLoad.release();
    await settle(shell);
    await new Promise((resolve) => setTimeout(resolve, 100));
    await settle(shell);

    const later = shell.calls.slice(callsBefore);
    expect(later.filter((call) => call.cmd === "log_message")).toEqual([]);
    expect(later.filter((call) => /set_position|set_always_on_top|set_size/.test(call.cmd))).toEqual([]);
    expect(later.filter((call) => call.cmd === "window.set_ignore_cursor_events" && call.args.value !== false)).toEqual(
      [],
    );
    expect(shell.window("main").position).not.toEqual({ x: 40, y: 60 });
    expect(page.characterStore.getState().bubble).toBeNull();
  });
});
