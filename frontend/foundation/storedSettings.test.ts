import { describe, expect, it } from "vitest";
import { createMemoryShell, openWindow } from "../platform/testing";
import { defaultSettings } from "./settingsRecord";
import { takeStoredSettings } from "./storedSettings";

describe("takeStoredSettings", () => {
  // Each case stores one bad field beside a good one of the same group: the bad one reads as its
  // default, the good one keeps its stored value.
  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    ["a scale given as text", { overlay: { scale: "big", clickThrough: true } }, { overlay: { clickThrough: true } }],
    ["a scale above the slider", { overlay: { scale: 3, clickThrough: true } }, { overlay: { clickThrough: true } }],
    ["a scale below the slider", { overlay: { scale: 0.1, clickThrough: true } }, { overlay: { clickThrough: true } }],
    ["a fractional position", { overlay: { x: 10.5, y: 20 } }, { overlay: { y: 20 } }],
    ["a position as text", { overlay: { x: 10, y: "20" } }, { overlay: { x: 10 } }],
    ["a switch as a number", { overlay: { alwaysOnTop: 0, x: 3 } }, { overlay: { x: 3 } }],
    ["negative minutes", { pomodoro: { focusMinutes: -5, breakMinutes: 7 } }, { pomodoro: { breakMinutes: 7 } }],
    ["no minutes", { pomodoro: { breakMinutes: 0, focusMinutes: 50 } }, { pomodoro: { focusMinutes: 50 } }],
    [
      "more than a day",
      { pomodoro: { longBreakMinutes: 1e308, focusMinutes: 50 } },
      { pomodoro: { focusMinutes: 50 } },
    ],
    ["minutes as text", { pomodoro: { focusMinutes: "25", breakMinutes: 7 } }, { pomodoro: { breakMinutes: 7 } }],
    [
      "no sets",
      { pomodoro: { cyclesBeforeLongBreak: 0, autoStartFocus: true } },
      { pomodoro: { autoStartFocus: true } },
    ],
    [
      "a part of a set",
      { pomodoro: { cyclesBeforeLongBreak: 2.5, autoStartFocus: true } },
      { pomodoro: { autoStartFocus: true } },
    ],
    ["a numeric name", { characterName: 7, pinnedMessage: "hi" }, { pinnedMessage: "hi" }],
    ["a pinned switch as text", { showPinnedMessage: "yes", characterName: "Mochi" }, { characterName: "Mochi" }],
    [
      "a history switch as a number",
      { privacy: { storeChatHistory: 1, storeUsageStats: false } },
      { privacy: { storeUsageStats: false } },
    ],
    ["a list for a text", { ai: { provider: ["x"], enableChatHistory: false } }, { ai: { enableChatHistory: false } }],
  ])("%s reads as its default, the field beside it as stored", (_, stored, kept) => {
    const expected = structuredClone(defaultSettings) as unknown as Record<string, unknown>;
    for (const [name, value] of Object.entries(kept)) {
      expected[name] = typeof value === "object" ? { ...(expected[name] as object), ...(value as object) } : value;
    }
    expect(takeStoredSettings(stored)).toEqual(expected);
  });

  it("keeps every sound stored value, the ends of each range and fields it does not define", () => {
    const stored = {
      characterName: "",
      overlay: { x: -1, y: 1080, scale: 0.6, extra: 1 },
      pomodoro: { focusMinutes: 200, breakMinutes: 0.5, longBreakMinutes: 1440, cyclesBeforeLongBreak: 1 },
      theme: { accent: "teal" },
    };
    const taken = takeStoredSettings(stored);
    expect(taken.characterName).toBe("");
    expect(taken.overlay).toEqual({ ...defaultSettings.overlay, ...stored.overlay });
    expect(taken.pomodoro).toEqual({ ...defaultSettings.pomodoro, ...stored.pomodoro });
    expect((taken as unknown as { theme: unknown }).theme).toEqual({ accent: "teal" });
    expect(takeStoredSettings({ overlay: { scale: 1.15 } }).overlay.scale).toBe(1.15);
  });

  it("reads a missing record as the defaults", () => {
    expect(takeStoredSettings(undefined)).toBe(defaultSettings);
    expect(takeStoredSettings(null)).toBe(defaultSettings);
  });
});

it("the store takes the record by its kinds when it reads the file and when the other window writes", async () => {
  const shell = createMemoryShell({
    files: { "settings.json": { settings: { overlay: { scale: "big" }, pomodoro: { focusMinutes: 50 } } } },
    autoSaveMs: null,
  });
  const load = async (label: string) => (await openWindow(shell, label, () => import("./settingsStore"))).settingsStore;
  const overlay = await load("main");
  const settings = await load("settings");
  await overlay.getState().init();
  await settings.getState().init();
  expect(overlay.getState().settings.overlay.scale).toBe(1);
  expect(overlay.getState().settings.pomodoro.focusMinutes).toBe(50);

  await settings.getState().update({ pomodoro: { focusMinutes: -5, breakMinutes: 10 } });
  await shell.flush();
  expect(overlay.getState().settings.pomodoro).toMatchObject({ focusMinutes: 25, breakMinutes: 10 });
});
