import { describe, expect, it } from "vitest";
import { createMemoryShell, type MemoryShell, type MemoryShellOptions, openWindow } from "../platform/testing";
import { defaultSettings, type SettingsRecord } from "./settingsRecord";
import type { SettingsStore } from "./settingsStore";

const loadStore = async (shell: MemoryShell, label: string): Promise<SettingsStore> =>
  (await openWindow(shell, label, () => import("./settingsStore"))).settingsStore;

function withSettings(stored: unknown): MemoryShellOptions {
  return { files: { "settings.json": { settings: stored } }, autoSaveMs: null };
}

/** The record under "settings" in the service's copy of settings.json. */
const storedRecord = (shell: MemoryShell) =>
  shell.storeContent("settings.json")?.settings as SettingsRecord | undefined;

async function twoWindows(options: MemoryShellOptions = { autoSaveMs: null }) {
  const shell = createMemoryShell(options);
  const overlay = await loadStore(shell, "main");
  const settings = await loadStore(shell, "settings");
  await overlay.getState().init();
  await settings.getState().init();
  return { shell, overlay, settings };
}

describe("settingsStore loading", () => {
  it("starts from the defaults, not loaded, without touching the shell", async () => {
    const shell = createMemoryShell();
    const store = await loadStore(shell, "main");
    expect(store.getState().settings).toEqual(defaultSettings);
    expect(store.getState().loaded).toBe(false);
    expect(shell.calls).toEqual([]);
  });

  it("without settings.json loads the defaults and writes nothing", async () => {
    const shell = createMemoryShell();
    const store = await loadStore(shell, "main");
    await store.getState().init();
    await shell.flush();
    expect(store.getState().settings).toEqual(defaultSettings);
    expect(store.getState().loaded).toBe(true);
    expect(shell.readFile("settings.json")).toBeUndefined();
    expect(shell.calls.filter((c) => c.cmd.startsWith("store.")).map((c) => c.cmd)).toEqual([
      "store.load",
      "store.get",
    ]);
  });

  it("a second init does nothing", async () => {
    const shell = createMemoryShell();
    const store = await loadStore(shell, "main");
    await store.getState().init();
    const calls = shell.calls.length;
    await store.getState().init();
    expect(shell.calls.length).toBe(calls);
  });

  it("keeps a field it does not know and writes it back with every update", async () => {
    const shell = createMemoryShell(withSettings({ characterName: "Mochi", theme: { accent: "teal" } }));
    const store = await loadStore(shell, "main");
    await store.getState().init();
    expect(store.getState().settings.characterName).toBe("Mochi");
    await store.getState().update({ showPinnedMessage: true });
    await store.getState().update({ pinnedMessage: "물 마시기" });
    expect(storedRecord(shell)).toEqual({
      ...defaultSettings,
      characterName: "Mochi",
      showPinnedMessage: true,
      pinnedMessage: "물 마시기",
      theme: { accent: "teal" },
    });
  });

  it("fills a missing group field from the defaults and writes it with the first update", async () => {
    const stored = { pomodoro: { focusMinutes: 50, breakMinutes: 10 } };
    const shell = createMemoryShell(withSettings(stored));
    const store = await loadStore(shell, "main");
    await store.getState().init();
    expect(store.getState().settings.pomodoro.autoStartFocus).toBe(false);
    expect(storedRecord(shell)).toEqual(stored);
    await store.getState().update({ characterName: "Tovu" });
    expect(storedRecord(shell)?.pomodoro).toEqual({ ...defaultSettings.pomodoro, focusMinutes: 50, breakMinutes: 10 });
    expect(JSON.parse(shell.readFile("settings.json")!).settings.pomodoro.autoStartFocus).toBe(false);
  });

  it.each<[string, unknown, (s: SettingsRecord) => unknown, unknown]>([
    ["a null pinnedMessage loads as the empty text", { pinnedMessage: null }, (s) => s.pinnedMessage, ""],
    [
      "an overlay stored as a list loads as the default group",
      { overlay: [3, 4] },
      (s) => s.overlay,
      defaultSettings.overlay,
    ],
    [
      "an overlay stored as a number loads as the default group",
      { overlay: 12 },
      (s) => s.overlay,
      defaultSettings.overlay,
    ],
    ["a stored record that is not a record loads as the defaults", "broken", (s) => s, defaultSettings],
  ])("%s", async (_name, stored, pick, expected) => {
    const shell = createMemoryShell(withSettings(stored));
    const store = await loadStore(shell, "main");
    await store.getState().init();
    expect(pick(store.getState().settings)).toEqual(expected);
  });

  it.each([
    ["opening", "store.load"],
    ["reading", "store.get"],
  ])("a failure %s the file rejects, keeps the defaults and leaves the file alone", async (_name, cmd) => {
    const shell = createMemoryShell(withSettings({ characterName: "Mochi" }));
    const store = await loadStore(shell, "main");
    shell.fail(cmd, "data folder unavailable", 1);
    await expect(store.getState().init()).rejects.toBe("data folder unavailable");
    expect(store.getState().loaded).toBe(false);
    expect(store.getState().settings).toEqual(defaultSettings);
    // An update from a window that never read the file must not overwrite it with the defaults.
    await store.getState().update({ overlay: { x: 5, y: 6 } });
    await shell.flush();
    expect(storedRecord(shell) ?? { characterName: "Mochi" }).toEqual({ characterName: "Mochi" });
    expect(shell.calls.some((c) => c.cmd === "store.set" || c.cmd === "event.listen")).toBe(false);
  });
});

describe("settingsStore update", () => {
  it("changes only the given overlay fields", async () => {
    const shell = createMemoryShell(withSettings({ overlay: { scale: 0.8, clickThrough: true } }));
    const store = await loadStore(shell, "main");
    await store.getState().init();
    await store.getState().update({ overlay: { x: 640, y: 320 } });
    const expected = { ...defaultSettings.overlay, scale: 0.8, clickThrough: true, x: 640, y: 320 };
    expect(store.getState().settings.overlay).toEqual(expected);
    expect(storedRecord(shell)?.overlay).toEqual(expected);
  });

  it("a null pinnedMessage in a patch keeps the current text", async () => {
    const shell = createMemoryShell(withSettings({ pinnedMessage: "stretch" }));
    const store = await loadStore(shell, "main");
    await store.getState().init();
    await store.getState().update({ pinnedMessage: null, showPinnedMessage: true });
    expect(store.getState().settings.pinnedMessage).toBe("stretch");
    expect(storedRecord(shell)?.pinnedMessage).toBe("stretch");
  });

  it("sets memory at once and saves the whole record", async () => {
    const shell = createMemoryShell({ autoSaveMs: null });
    const store = await loadStore(shell, "main");
    await store.getState().init();
    const pending = store.getState().update({ characterName: "Bori" });
    expect(store.getState().settings.characterName).toBe("Bori");
    await pending;
    expect(JSON.parse(shell.readFile("settings.json")!)).toEqual({
      settings: { ...defaultSettings, characterName: "Bori" },
    });
  });

  it("two updates in quick succession both reach the file, the second holding the first", async () => {
    const { shell, overlay } = await twoWindows();
    await Promise.all([
      overlay.getState().update({ characterName: "Bori" }),
      overlay.getState().update({ overlay: { x: 1, y: 2 } }),
    ]);
    await shell.flush();
    const records = shell.calls.filter((c) => c.cmd === "store.set").map((c) => c.args.value as SettingsRecord);
    expect(records.map((r) => [r.characterName, r.overlay.x])).toEqual([
      ["Bori", -1],
      ["Bori", 1],
    ]);
    expect(overlay.getState().settings).toEqual(storedRecord(shell));
  });

  it("before the file was read it changes memory only, and init's record replaces it", async () => {
    const shell = createMemoryShell(withSettings({ characterName: "Mochi" }));
    const store = await loadStore(shell, "main");
    const reading = shell.pause("store.get");
    const init = store.getState().init();
    await shell.flush();
    await store.getState().update({ characterName: "Lost", showPinnedMessage: true });
    expect(store.getState().settings.characterName).toBe("Lost");
    reading.release();
    await init;
    expect(store.getState().settings).toEqual({ ...defaultSettings, characterName: "Mochi" });
    expect(storedRecord(shell)).toEqual({ characterName: "Mochi" });
  });

  it.each(["store.set", "store.save"])(
    "a failed %s rejects, keeps the new record in memory and lowers the flag",
    async (cmd) => {
      const { shell, overlay, settings } = await twoWindows();
      shell.fail(cmd, "disk full", 1);
      await expect(overlay.getState().update({ characterName: "Bori" })).rejects.toBe("disk full");
      expect(overlay.getState().settings.characterName).toBe("Bori");
      // With the flag down again, the other window's next change is followed.
      await settings.getState().update({ pinnedMessage: "hi" });
      await shell.flush();
      expect(overlay.getState().settings.pinnedMessage).toBe("hi");
    },
  );
});

describe("settingsStore across windows", () => {
  it("opens one file for both windows and follows the other window's record", async () => {
    const { shell, overlay, settings } = await twoWindows();
    const rids = shell.calls.filter((c) => c.cmd === "store.get").map((c) => c.args.rid);
    expect(new Set(rids).size).toBe(1);

    await settings.getState().update({ overlay: { scale: 1.1 }, privacy: { storeChatHistory: false } });
    await shell.flush();
    expect(overlay.getState().settings).toEqual(settings.getState().settings);
    expect(overlay.getState().settings.overlay.scale).toBe(1.1);
  });

  it("lays the other window's record over the defaults, not over its own", async () => {
    const { shell, overlay } = await twoWindows();
    await overlay.getState().update({ characterName: "Bori" });
    await shell.flush();
    // Another writer stores a record without that field.
    shell.emit("store-change", {
      path: "settings.json",
      rid: shell.calls.find((c) => c.cmd === "store.get")!.args.rid,
      key: "settings",
      exists: true,
      value: { pinnedMessage: "x" },
    });
    await shell.flush();
    expect(overlay.getState().settings).toEqual({ ...defaultSettings, pinnedMessage: "x" });
  });

  it("drops its own echo while its write runs, and takes the other window's change meanwhile", async () => {
    const { shell, overlay, settings } = await twoWindows();
    const saving = shell.pause("store.save");
    const writing = overlay.getState().update({ characterName: "Bori" });
    await shell.flush();
    const written = overlay.getState().settings;
    // The echo of the overlay's set has arrived by now, and is dropped: the record stays this one.
    expect(overlay.getState().settings).toBe(written);
    const other = settings.getState().update({ pinnedMessage: "from settings" });
    await shell.flush();
    expect(overlay.getState().settings).toEqual({ ...written, pinnedMessage: "from settings" });
    saving.release();
    await Promise.all([writing, other]);
    await shell.flush();
    // Both windows end on the write the service took last.
    expect(storedRecord(shell)).toEqual({ ...written, pinnedMessage: "from settings" });
    expect(overlay.getState().settings).toEqual(storedRecord(shell));
    expect(settings.getState().settings).toEqual(storedRecord(shell));
  });

  it("a reset in the settings window while the overlay's move is being saved reaches the overlay", async () => {
    const { shell, overlay, settings } = await twoWindows();
    await overlay.getState().update({ characterName: "Bori", overlay: { scale: 0.8 } });
    await shell.flush();
    const saving = shell.pause("store.save");
    const moving = overlay.getState().update({ overlay: { x: 10, y: 20 } });
    await shell.flush();
    const resetting = settings.getState().resetAll();
    await shell.flush();
    expect(overlay.getState().settings).toEqual(defaultSettings);
    saving.release();
    await Promise.all([moving, resetting]);
    // The next move writes the defaults with the new place, not the old record back.
    await overlay.getState().update({ overlay: { x: 30, y: 40 } });
    await shell.flush();
    const expected = { ...defaultSettings, overlay: { ...defaultSettings.overlay, x: 30, y: 40 } };
    expect(storedRecord(shell)).toEqual(expected);
    expect(settings.getState().settings).toEqual(expected);
  });

  it("the overlay's move saved while a slider's write runs is kept by the slider's next write", async () => {
    const { shell, overlay, settings } = await twoWindows();
    const saving = shell.pause("store.save");
    const sliding = settings.getState().update({ overlay: { scale: 0.8 } });
    await shell.flush();
    const moving = overlay.getState().update({ overlay: { x: 10, y: 20 } });
    await shell.flush();
    expect(settings.getState().settings.overlay).toMatchObject({ x: 10, y: 20, scale: 0.8 });
    saving.release();
    await Promise.all([sliding, moving]);
    await settings.getState().update({ overlay: { scale: 0.9 } });
    await shell.flush();
    expect(storedRecord(shell)?.overlay).toMatchObject({ x: 10, y: 20, scale: 0.9 });
    expect(overlay.getState().settings.overlay).toMatchObject({ x: 10, y: 20, scale: 0.9 });
  });

  it("keeps dropping while a second write runs after the first one ended", async () => {
    const { shell, overlay } = await twoWindows();
    const saving = shell.pause("store.save");
    const first = overlay.getState().update({ characterName: "A" });
    await shell.flush();
    const setting = shell.pause("store.set");
    const second = overlay.getState().update({ characterName: "B" });
    await shell.flush();
    const latest = overlay.getState().settings;
    // The first write ends while the second is still under way; a late echo of the first's
    // record must not replace the newer one.
    saving.release();
    await first;
    shell.emit("store-change", {
      path: "settings.json",
      rid: shell.calls.find((c) => c.cmd === "store.get")!.args.rid,
      key: "settings",
      exists: true,
      value: { ...defaultSettings, characterName: "A" },
      window: "main",
    });
    await shell.flush();
    expect(overlay.getState().settings).toBe(latest);
    setting.release();
    await second;
    await shell.flush();
    expect(overlay.getState().settings.characterName).toBe("B");
    expect(storedRecord(shell)?.characterName).toBe("B");
  });

  it("a cleared key returns both windows to the defaults; resetAll leaves an empty object", async () => {
    const { shell, overlay, settings } = await twoWindows();
    await overlay.getState().update({ overlay: { x: 10, y: 20 }, characterName: "Bori" });
    await shell.flush();
    await settings.getState().resetAll();
    await shell.flush();
    expect(settings.getState().settings).toEqual(defaultSettings);
    expect(overlay.getState().settings).toEqual(defaultSettings);
    expect(JSON.parse(shell.readFile("settings.json")!)).toEqual({});

    // The overlay's next move writes the defaults with the new position.
    await overlay.getState().update({ overlay: { x: 30, y: 40 } });
    expect(storedRecord(shell)).toEqual({ ...defaultSettings, overlay: { ...defaultSettings.overlay, x: 30, y: 40 } });
  });

  it("a failed clear rejects before the settings are reset", async () => {
    const { shell, settings } = await twoWindows();
    await settings.getState().update({ characterName: "Bori" });
    shell.fail("store.clear", "busy", 1);
    await expect(settings.getState().resetAll()).rejects.toBe("busy");
    expect(settings.getState().settings.characterName).toBe("Bori");
  });

  it("before init, resetAll only sets the defaults", async () => {
    const shell = createMemoryShell(withSettings({ characterName: "Mochi" }));
    const store = await loadStore(shell, "settings");
    await store.getState().update({ characterName: "Bori" });
    await store.getState().resetAll();
    expect(store.getState().settings).toEqual(defaultSettings);
    expect(shell.calls).toEqual([]);
  });
});
