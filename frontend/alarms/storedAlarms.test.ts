import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createMemoryShell } from "../platform/testing";
import { takeStoredAlarms } from "./storedAlarms";
import { installFakeAudio, loadAlarmPage, local } from "./testSupport";

const good = { id: "a1", time: "09:00", message: "x", repeat: "daily", enabled: true };

describe("takeStoredAlarms", () => {
  it.each<[string, unknown]>([
    ["null", null],
    ["a number", 7],
    ["a list", [good]],
    ["no id", { ...good, id: undefined }],
    ["a numeric id", { ...good, id: 1 }],
    ["a numeric time", { ...good, time: 2130 }],
    ["a time not in HH:MM", { ...good, time: "9:00" }],
    ["an hour past 23", { ...good, time: "24:00" }],
    ["no on/off switch", { ...good, enabled: undefined }],
    ["a switch given as text", { ...good, enabled: "true" }],
    ["a numeric message", { ...good, message: 5 }],
    ["a numeric repetition", { ...good, repeat: 1 }],
    ["numeric weekdays", { ...good, repeat: "weekly", weekdays: 3 }],
    ["a weekday past Saturday", { ...good, repeat: "weekly", weekdays: [1, 7] }],
    ["a weekday given as text", { ...good, repeat: "weekly", weekdays: ["1"] }],
    ["a numeric date", { ...good, repeat: "date", date: 20260302 }],
    ["a date not in YYYY-MM-DD", { ...good, repeat: "date", date: "2026-3-2" }],
    ["a numeric last firing", { ...good, lastFiredOn: 1 }],
  ])("leaves out an entry with %s and keeps the alarm beside it", (_, entry) => {
    expect(takeStoredAlarms([entry, good])).toEqual({ alarms: [good], leftOut: 1 });
  });

  it("keeps alarms as stored, in order, with absent or null optional fields and fields of its own", () => {
    const alarms = [
      { id: "b", time: "23:59", enabled: false },
      { ...good, weekdays: null, date: null, lastFiredOn: null, extra: { kept: true } },
      { ...good, id: "c", repeat: "weekly", weekdays: [0, 6], date: "2026-03-02", lastFiredOn: "2026-03-01" },
    ];
    const taken = takeStoredAlarms(alarms);
    expect(taken).toEqual({ alarms, leftOut: 0 });
    expect(taken.alarms[1]).toBe(alarms[1]);
  });

  it("keeps the first of two entries with one id", () => {
    const second = { ...good, time: "10:00" };
    expect(takeStoredAlarms([good, second])).toEqual({ alarms: [good], leftOut: 1 });
  });

  it.each<[string, unknown, number]>([
    ["a missing key", undefined, 0],
    ["null", null, 0],
    ["a record", { a1: good }, 1],
    ["a text", "alarms", 1],
  ])("reads %s as no alarms, %d left out", (_, stored, leftOut) => {
    expect(takeStoredAlarms(stored)).toEqual({ alarms: [], leftOut });
  });
});

describe("a file with entries that are not alarms", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    installFakeAudio();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  const damaged = { alarms: [null, good, { ...good, id: "a2", time: 2130 }] };
  const copies = (files: Record<string, string>) =>
    Object.keys(files).filter((name) => name.startsWith("alarms.json.corrupt-"));

  it("fires and lists the good alarm, keeps the content aside once and says so in one line", async () => {
    vi.setSystemTime(local("2026-03-02", "08:59:30"));
    const shell = createMemoryShell({ files: { "alarms.json": damaged }, autoSaveMs: null });
    const overlay = await loadAlarmPage(shell, "main");
    await overlay.alarmStore.getState().init();
    expect(overlay.alarmStore.getState().alarms).toEqual([good]);

    const kept = copies(shell.files);
    expect(kept).toEqual(["alarms.json.corrupt-20260301T235930Z"]);
    expect(JSON.parse(shell.files[kept[0]!]!)).toEqual(damaged);
    await shell.flush();
    expect(shell.logs).toEqual([
      "[webview:error] alarms.json: 2 entries are not alarms and were left out; its content was kept as alarms.json.corrupt-20260301T235930Z",
    ]);

    // The settings window reads the same content: no second copy, the one there is named.
    const settings = await loadAlarmPage(shell, "settings");
    await settings.alarmStore.getState().init();
    await shell.flush();
    expect(copies(shell.files)).toEqual(kept);
    expect(shell.logs[1]).toContain("its content was kept before as alarms.json.corrupt-20260301T235930Z");
    expect(settings.alarmStore.getState().alarms).toEqual([good]);

    vi.setSystemTime(local("2026-03-02", "09:00:02"));
    await overlay.alarmStore.getState().checkDue();
    await shell.flush();
    expect(shell.notifications.map((n) => n.body)).toEqual(["x"]);
    // The first write drops the damaged entries from the file; their copy stays.
    expect(JSON.parse(shell.files["alarms.json"]!).alarms).toEqual([{ ...good, lastFiredOn: "2026-03-02" }]);
    expect(JSON.parse(shell.files[kept[0]!]!)).toEqual(damaged);
  });

  it("still takes the good alarms when the content cannot be kept aside", async () => {
    const shell = createMemoryShell({ files: { "alarms.json": damaged }, autoSaveMs: null });
    shell.fail("store.copy_aside", "could not copy the store file alarms.json aside: No space left on device");
    const page = await loadAlarmPage(shell, "main");
    await page.alarmStore.getState().init();
    await shell.flush();
    expect(page.alarmStore.getState()).toMatchObject({ alarms: [good], loaded: true });
    expect(shell.logs).toEqual([
      "[webview:error] alarms.json: 2 entries are not alarms and were left out; its content could not be kept aside: could not copy the store file alarms.json aside: No space left on device",
    ]);
  });

  it("keeps nothing aside and says nothing for a sound file", async () => {
    const shell = createMemoryShell({ files: { "alarms.json": { alarms: [good] } }, autoSaveMs: null });
    const page = await loadAlarmPage(shell, "main");
    await page.alarmStore.getState().init();
    await shell.flush();
    expect(page.alarmStore.getState().alarms).toEqual([good]);
    expect(copies(shell.files)).toEqual([]);
    expect(shell.calls.some((c) => c.cmd === "store.copy_aside")).toBe(false);
    expect(shell.logs).toEqual([]);
  });
});
