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
    ["minutes as text", { pomodoro: { focusMinutes: "25", breakMinutes: 7 } }, { pomodoro: { breakMinutes: 7 } }],
    [
      "minutes as a switch",
      { pomodoro: { longBreakMinutes: true, focusMinutes: -5 } },
      { pomodoro: { focusMinutes: -5 } },
    ],
    [
      "a set count as text",
      { pomodoro: { cyclesBeforeLongBreak: "4", autoStartFocus: true } },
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

  // What the Focus Timer tab writes for a typed number, and what the timer then runs: the stepper's
  // range is no bound, nor is the sign.
  it.each<[string, Record<string, number>]>([
    ["negative lengths", { focusMinutes: -5, breakMinutes: -0.5, longBreakMinutes: -90 }],
    ["lengths of nothing", { focusMinutes: 0, breakMinutes: 0, longBreakMinutes: 0 }],
    ["lengths past a day", { focusMinutes: 2000, breakMinutes: 1e6, longBreakMinutes: 1e308 }],
    ["a set count of nothing", { cyclesBeforeLongBreak: 0 }],
    ["a negative set count", { cyclesBeforeLongBreak: -3 }],
    ["a set count with a fraction", { cyclesBeforeLongBreak: 2.5 }],
    ["a set count past the stepper", { cyclesBeforeLongBreak: 5000 }],
  ])("%s: taken as stored", (_, pomodoro) => {
    expect(takeStoredSettings({ pomodoro }).pomodoro).toEqual({ ...defaultSettings.pomodoro, ...pomodoro });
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
    files: {
      "settings.json": { settings: { overlay: { scale: "big" }, pomodoro: { focusMinutes: 2000, breakMinutes: "5" } } },
    },
    autoSaveMs: null,
  });
  const load = async (label: string) => (await openWindow(shell, label, () => import("./settingsStore"))).settingsStore;
  const overlay = await load("main");
  const settings = await load("settings");
  await overlay.getState().init();
  await settings.getState().init();
  for (const window of [overlay, settings]) {
    expect(window.getState().settings.overlay.scale).toBe(1);
    expect(window.getState().settings.pomodoro).toMatchObject({ focusMinutes: 2000, breakMinutes: 5 });
  }

  // A number typed in the settings window is what the overlay reads, the same as the window shows.
  await settings.getState().update({ pomodoro: { focusMinutes: -5, cyclesBeforeLongBreak: 0.5 } });
  await shell.flush();
  expect(overlay.getState().settings.pomodoro).toEqual(settings.getState().settings.pomodoro);
  expect(overlay.getState().settings.pomodoro).toMatchObject({ focusMinutes: -5, cyclesBeforeLongBreak: 0.5 });
});
