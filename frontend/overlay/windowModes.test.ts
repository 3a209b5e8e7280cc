import { describe, expect, it } from "vitest";
import { createMemoryShell, createPlatform } from "../platform/testing";
import { defaultSettings } from "../foundation";
import { loadOverlayPage } from "./testSupport";
import { followWindowModes } from "./windowModes";

async function page() {
  const shell = createMemoryShell();
  const { settingsStore, characterStore } = await loadOverlayPage(shell);
  // The window as its definition opens it.
  const state = shell.window("main");
  const modeCalls = () => shell.calls.filter((call) => /always_on_top|ignore_cursor/.test(call.cmd)).length;
  const overlay = (patch: Partial<typeof defaultSettings.overlay>) =>
    settingsStore.setState({ settings: { ...defaultSettings, overlay: { ...defaultSettings.overlay, ...patch } } });
  const window = createPlatform(shell.transport("main")).getCurrentWindow();
  return { shell, state, window, settingsStore, characterStore, modeCalls, overlay };
}

describe("followWindowModes", () => {
  it("leaves the window's own modes until the settings are loaded, then applies them", async () => {
    const { shell, state, window, settingsStore, characterStore, modeCalls, overlay } = await page();
    followWindowModes(window, settingsStore, characterStore);
    overlay({ alwaysOnTop: false, clickThrough: true });
    characterStore.getState().holdReact("reminder", "약 먹기");
    characterStore.getState().release();
    await shell.flush();
    expect(modeCalls()).toBe(0);

    settingsStore.setState({ loaded: true });
    await shell.flush();
    expect(state).toMatchObject({ alwaysOnTop: false, ignoreCursor: true });
  });

  it("applies at once when the settings are already loaded", async () => {
    const { shell, state, window, settingsStore, characterStore, overlay } = await page();
    overlay({ alwaysOnTop: false });
    settingsStore.setState({ loaded: true });
    followWindowModes(window, settingsStore, characterStore);
    await shell.flush();
    expect(state.alwaysOnTop).toBe(false);
  });

  it("a held alarm keeps the window on top while the setting is off; the release gives the setting back", async () => {
    const { shell, state, window, settingsStore, characterStore, overlay } = await page();
    overlay({ alwaysOnTop: false });
    settingsStore.setState({ loaded: true });
    followWindowModes(window, settingsStore, characterStore);
    characterStore.getState().holdReact("reminder", "회의");
    await shell.flush();
    expect(state.alwaysOnTop).toBe(true);
    characterStore.getState().release();
    await shell.flush();
    expect(state.alwaysOnTop).toBe(false);
  });

  it("follows both settings as they change, and only when they change", async () => {
    const { shell, state, window, settingsStore, characterStore, modeCalls, overlay } = await page();
    settingsStore.setState({ loaded: true });
    const stop = followWindowModes(window, settingsStore, characterStore);
    overlay({ clickThrough: true });
    await shell.flush();
    expect(state).toMatchObject({ alwaysOnTop: true, ignoreCursor: true });
    const calls = modeCalls();
    // Pointer activity and other settings leave the modes alone.
    characterStore.getState().react("click_react", 2000);
    settingsStore.setState({ settings: { ...settingsStore.getState().settings, pinnedMessage: "물 마시기" } });
    await shell.flush();
    expect(modeCalls()).toBe(calls);

    overlay({ clickThrough: false });
    await shell.flush();
    expect(state.ignoreCursor).toBe(false);
    stop();
    overlay({ clickThrough: true });
    await shell.flush();
    expect(state.ignoreCursor).toBe(false);
  });
});
