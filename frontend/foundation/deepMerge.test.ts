import { describe, expect, it } from "vitest";
import { deepMerge } from "./deepMerge";
import { defaultSettings } from "./settingsRecord";

describe("deepMerge", () => {
  it.each<[string, unknown, unknown, unknown]>([
    ["null over keeps the base", { a: 1 }, null, { a: 1 }],
    ["undefined over keeps the base", { a: 1 }, undefined, { a: 1 }],
    ["a scalar base is replaced", 1, "x", "x"],
    ["a null base is replaced", null, { a: 1 }, { a: 1 }],
    ["a list base is replaced whole", [1, 2, 3], [4], [4]],
    ["a scalar over a record adds nothing", { a: 1 }, 5, { a: 1 }],
    ["a list over a record adds nothing", { a: 1 }, [1, 2], { a: 1 }],
    ["records merge at every depth", { a: { b: 1, c: 2 }, d: 3 }, { a: { c: 9 } }, { a: { b: 1, c: 9 }, d: 3 }],
    ["a null field keeps the base's field", { a: "text", b: 1 }, { a: null, b: 2 }, { a: "text", b: 2 }],
    ["a field only in over is added", { a: 1 }, { z: { deep: [1] } }, { a: 1, z: { deep: [1] } }],
    ["a record over a scalar field replaces it", { a: 1 }, { a: { b: 2 } }, { a: { b: 2 } }],
    ["a scalar over a record field keeps it", { a: { b: 1 } }, { a: 7 }, { a: { b: 1 } }],
  ])("%s", (_name, base, over, expected) => {
    expect(deepMerge(base, over)).toEqual(expected);
  });

  it("returns the base itself for null or undefined over, and a new record otherwise", () => {
    const base = { a: { b: 1 } };
    expect(deepMerge(base, null)).toBe(base);
    expect(deepMerge(base, 3)).not.toBe(base);
  });

  it("changes neither argument", () => {
    const base = { a: { b: 1 }, list: [1] };
    const over = { a: { c: 2 }, list: [2] };
    const snapshot = JSON.stringify([base, over]);
    const merged = deepMerge(base, over);
    expect(JSON.stringify([base, over])).toBe(snapshot);
    expect(merged).toEqual({ a: { b: 1, c: 2 }, list: [2] });
  });

  it("keeps a stored __proto__ key as a plain field", () => {
    const merged = deepMerge<Record<string, unknown>>({ a: 1 }, JSON.parse('{"__proto__": {"polluted": true}}'));
    expect(Object.getPrototypeOf(merged)).toBe(Object.prototype);
    expect(merged.polluted).toBeUndefined();
    expect(Object.keys(merged)).toEqual(["a", "__proto__"]);
  });

  it.each<[string, unknown, (merged: typeof defaultSettings) => unknown, unknown]>([
    [
      "an overlay stored as a list loads as the default group",
      { overlay: [1, 2] },
      (m) => m.overlay,
      defaultSettings.overlay,
    ],
    [
      "an overlay stored as a number loads as the default group",
      { overlay: 3 },
      (m) => m.overlay,
      defaultSettings.overlay,
    ],
    ["a null pinnedMessage loads as the empty text", { pinnedMessage: null }, (m) => m.pinnedMessage, ""],
    [
      "a missing autoStartFocus loads as false",
      { pomodoro: { focusMinutes: 50 } },
      (m) => m.pomodoro,
      { ...defaultSettings.pomodoro, focusMinutes: 50 },
    ],
    ["an unknown field is kept", { theme: "dark" }, (m) => (m as unknown as { theme: string }).theme, "dark"],
  ])("settings: %s", (_name, stored, pick, expected) => {
    expect(pick(deepMerge(defaultSettings, stored))).toEqual(expected);
  });
});
