import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createMemoryShell, type MemoryShell, type MemoryShellOptions, openWindow } from "../platform/testing";
import type { Alarm, AlarmFields } from "./alarm";
import { alarm, installFakeAudio, loadAlarmPage, local } from "./testSupport";

const withAlarms = (alarms: Alarm[]): MemoryShellOptions => ({
  files: { "alarms.json": { alarms } },
  autoSaveMs: null,
});

const storedList = (shell: MemoryShell) => shell.storeContent("alarms.json")?.alarms as Alarm[] | undefined;
const savedList = (shell: MemoryShell) => {
  const text = shell.readFile("alarms.json");
  return text === undefined ? undefined : (JSON.parse(text).alarms as Alarm[]);
};
const storeSets = (shell: MemoryShell) => shell.calls.filter((c) => c.cmd === "store.set").length;

async function overlayWith(alarms: Alarm[]) {
  const shell = createMemoryShell(withAlarms(alarms));
  const page = await loadAlarmPage(shell, "main");
  await page.alarmStore.getState().init();
  return { shell, ...page };
}

let contexts: ReturnType<typeof installFakeAudio>;

beforeEach(() => {
  vi.useFakeTimers();
  contexts = installFakeAudio();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

it("runs in the Seoul time zone", () => {
  expect(local("2026-03-02", "08:00").toISOString()).toBe("2026-03-01T23:00:00.000Z");
});

describe("checkDue", () => {
  /** Runs one check at each local instant; says for each whether something fired. */
  async function firings(page: Awaited<ReturnType<typeof overlayWith>>, instants: [string, string][]) {
    const fired: boolean[] = [];
    for (const [date, time] of instants) {
      const before = page.shell.notifications.length;
      vi.setSystemTime(local(date, time));
      await page.alarmStore.getState().checkDue();
      await page.shell.flush();
      fired.push(page.shell.notifications.length > before);
    }
    return fired;
  }

  it.each<[string, Partial<Alarm>, [string, string, boolean][], boolean]>([
    [
      "daily: once in its minute, again the next day",
      { repeat: "daily" },
      [
        ["2026-03-02", "08:59:59", false],
        ["2026-03-02", "09:00:00", true],
        ["2026-03-02", "09:00:05", false],
        ["2026-03-02", "09:00:55", false],
        ["2026-03-02", "09:01:00", false],
        ["2026-03-03", "09:00:04", true],
      ],
      true,
    ],
    [
      "once, set after its time: the next day, then off",
      { repeat: "once" },
      [
        ["2026-03-02", "10:00:00", false],
        ["2026-03-03", "09:00:02", true],
        ["2026-03-04", "09:00:02", false],
      ],
      false,
    ],
    [
      "weekly Monday to Friday: weekdays only",
      { repeat: "weekly", weekdays: [1, 2, 3, 4, 5] },
      [
        ["2026-03-01", "09:00:00", false],
        ["2026-03-02", "09:00:00", true],
        ["2026-03-03", "09:00:00", true],
        ["2026-03-04", "09:00:00", true],
        ["2026-03-05", "09:00:00", true],
        ["2026-03-06", "09:00:00", true],
        ["2026-03-07", "09:00:00", false],
        ["2026-03-08", "09:00:00", false],
      ],
      true,
    ],
    [
      "weekly with no days: never",
      { repeat: "weekly", weekdays: [] },
      [
        ["2026-03-02", "09:00:00", false],
        ["2026-03-03", "09:00:00", false],
      ],
      true,
    ],
    ["weekly without a day list: never", { repeat: "weekly" }, [["2026-03-02", "09:00:00", false]], true],
    [
      "date: on its date only, then off",
      { repeat: "date", date: "2026-03-03" },
      [
        ["2026-03-02", "09:00:00", false],
        ["2026-03-03", "09:00:30", true],
        ["2026-03-03", "09:00:35", false],
        ["2026-03-04", "09:00:00", false],
      ],
      false,
    ],
    [
      "date passed: never, and stays armed",
      { repeat: "date", date: "2026-03-01" },
      [["2026-03-02", "09:00:00", false]],
      true,
    ],
    ["switched off: never", { repeat: "daily", enabled: false }, [["2026-03-02", "09:00:00", false]], false],
    [
      "a minute without a check is never caught up",
      { repeat: "daily" },
      [
        ["2026-03-02", "08:59:58", false],
        ["2026-03-02", "09:01:03", false],
        ["2026-03-02", "10:00:00", false],
      ],
      true,
    ],
  ])("%s", async (_name, fields, checks, enabledAfter) => {
    const page = await overlayWith([alarm({ time: "09:00", message: "물", ...fields })]);
    const fired = await firings(
      page,
      checks.map(([date, time]) => [date, time]),
    );
    expect(fired).toEqual(checks.map(([, , fires]) => fires));
    expect(page.alarmStore.getState().alarms[0]!.enabled).toBe(enabledAfter);
  });

  it("marks the fired alarm with the local date and writes the list", async () => {
    const page = await overlayWith([alarm({ time: "08:00", repeat: "once" }), alarm({ time: "09:00" })]);
    vi.setSystemTime(local("2026-03-02", "08:00:01"));
    await page.alarmStore.getState().checkDue();
    const expected = [
      alarm({ time: "08:00", repeat: "once", enabled: false, lastFiredOn: "2026-03-02" }),
      alarm({ time: "09:00" }),
    ];
    expect(page.alarmStore.getState().alarms).toEqual(expected);
    expect(storedList(page.shell)).toEqual(expected);
    expect(savedList(page.shell)).toEqual(expected);
  });

  it("touches neither the file, the window nor the speaker when nothing is due", async () => {
    const page = await overlayWith([alarm({ time: "09:00" })]);
    const calls = page.shell.calls.length;
    vi.setSystemTime(local("2026-03-02", "09:01:00"));
    await page.alarmStore.getState().checkDue();
    await page.shell.flush();
    expect(page.shell.calls.length).toBe(calls);
    expect(contexts).toHaveLength(0);
    expect(page.characterStore.getState().hold).toBe(false);
  });

  it("two alarms at once: one show, one chime, two notifications, the second one held", async () => {
    const page = await overlayWith([
      alarm({ id: "a", time: "08:00", message: "회의 시작" }),
      alarm({ id: "b", time: "08:00", message: "약 먹기" }),
    ]);
    page.shell.window("main").visible = false;
    vi.setSystemTime(local("2026-03-02", "08:00:10"));
    await page.alarmStore.getState().checkDue();
    await page.shell.flush();
    expect(page.shell.calls.filter((c) => c.cmd === "window.show")).toHaveLength(1);
    expect(page.shell.window("main").visible).toBe(true);
    expect(contexts).toHaveLength(1);
    expect(page.shell.notifications.map(({ title, body }) => [title, body])).toEqual([
      ["Tovu 알람", "회의 시작"],
      ["Tovu 알람", "약 먹기"],
    ]);
    expect(page.characterStore.getState()).toMatchObject({
      hold: true,
      override: "reminder",
      bubble: { text: "⏰ 약 먹기" },
    });
    expect(page.alarmStore.getState().alarms.map((a) => a.lastFiredOn)).toEqual(["2026-03-02", "2026-03-02"]);
  });

  it("an empty message speaks the alarm's time", async () => {
    const page = await overlayWith([alarm({ time: "08:00", message: "" })]);
    vi.setSystemTime(local("2026-03-02", "08:00:00"));
    await page.alarmStore.getState().checkDue();
    await page.shell.flush();
    expect(page.shell.notifications).toEqual([{ window: "main", title: "Tovu 알람", body: "08:00 알람이에요" }]);
    expect(page.characterStore.getState().bubble?.text).toBe("⏰ 08:00 알람이에요");
  });

  it("a failed show request and a missing speaker do not stop the notification", async () => {
    vi.unstubAllGlobals();
    installFakeAudio({ construct: true });
    const page = await overlayWith([alarm({ time: "08:00", message: "회의" })]);
    page.shell.fail("window.show", "window main is gone");
    vi.setSystemTime(local("2026-03-02", "08:00:00"));
    await page.alarmStore.getState().checkDue();
    await page.shell.flush();
    expect(page.shell.notifications.map((n) => n.body)).toEqual(["회의"]);
    expect(page.alarmStore.getState().alarms[0]!.lastFiredOn).toBe("2026-03-02");
  });

  it("fires without a character in a window that connected none, and drives the one connected", async () => {
    const shell = createMemoryShell(withAlarms([alarm({ time: "08:00", message: "회의" })]));
    const { alarmStore, setAlarmCharacter } = await openWindow(shell, "main", () => import("./alarmStore"));
    await alarmStore.getState().init();
    vi.setSystemTime(local("2026-03-02", "08:00:00"));
    await alarmStore.getState().checkDue();
    await shell.flush();
    expect(shell.notifications.map((n) => n.body)).toEqual(["회의"]);
    expect(alarmStore.getState().alarms[0]!.lastFiredOn).toBe("2026-03-02");

    const held: [string, string][] = [];
    setAlarmCharacter(() => ({ holdReact: (state, text) => held.push([state, text]) }));
    vi.setSystemTime(local("2026-03-03", "08:00:00"));
    await alarmStore.getState().checkDue();
    expect(held).toEqual([["reminder", "⏰ 회의"]]);
  });

  it("a once alarm switched back on the day it fired waits for the next day", async () => {
    const page = await overlayWith([alarm({ id: "a", time: "09:00", repeat: "once" })]);
    expect(await firings(page, [["2026-03-02", "09:00:00"]])).toEqual([true]);
    await page.alarmStore.getState().toggle("a");
    expect(page.alarmStore.getState().alarms[0]).toMatchObject({ enabled: true, lastFiredOn: "2026-03-02" });
    expect(
      await firings(page, [
        ["2026-03-02", "09:00:05"],
        ["2026-03-03", "09:00:00"],
      ]),
    ).toEqual([false, true]);
  });

  it.each<[string, Partial<Alarm>, boolean]>([
    ["a new time re-arms it for the same day", { time: "09:30" }, true],
    ["a new message leaves it off", { message: "다시" }, false],
    ["a new kind leaves it off", { repeat: "daily" }, false],
  ])("a fired once alarm edited: %s", async (_name, change, firesAt0930) => {
    const page = await overlayWith([alarm({ id: "a", time: "09:00", repeat: "once" })]);
    expect(await firings(page, [["2026-03-02", "09:00:00"]])).toEqual([true]);
    await page.alarmStore
      .getState()
      .update("a", { time: "09:30", ...change, ...(change.time ? {} : { time: "09:00" }) });
    const checks: [string, string][] = [
      ["2026-03-02", "09:00:10"],
      ["2026-03-02", "09:30:00"],
    ];
    expect(await firings(page, checks)).toEqual([false, firesAt0930]);
  });

  it("removing the alarm leaves the character holding its alert", async () => {
    const page = await overlayWith([alarm({ id: "a", time: "08:00", message: "회의" })]);
    vi.setSystemTime(local("2026-03-02", "08:00:00"));
    await page.alarmStore.getState().checkDue();
    await page.alarmStore.getState().remove("a");
    expect(page.characterStore.getState()).toMatchObject({ hold: true, bubble: { text: "⏰ 회의" } });
  });
});

describe("alarmStore changes", () => {
  const fields = (time: string, message = "") => ({ time, message, repeat: "daily" as const });

  it("add makes an armed alarm with a fresh id, written and saved", async () => {
    const { shell, alarmStore } = await overlayWith([]);
    await alarmStore
      .getState()
      .add({ time: "07:30", message: "운동", repeat: "weekly", weekdays: [1, 3], date: undefined });
    const [added] = alarmStore.getState().alarms;
    expect(added!.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(added).toEqual({
      id: added!.id,
      time: "07:30",
      message: "운동",
      repeat: "weekly",
      weekdays: [1, 3],
      enabled: true,
    });
    expect("date" in added!).toBe(false);
    expect(savedList(shell)).toEqual([added]);
  });

  it("keeps the list ascending by time and stable: a new alarm goes after those of its time", async () => {
    const { alarmStore } = await overlayWith([]);
    for (const [time, message] of [
      ["09:00", "a"],
      ["08:00", "b"],
      ["09:00", "c"],
      ["23:59", "d"],
      ["00:00", "e"],
      ["09:00", "f"],
    ] as const) {
      await alarmStore.getState().add(fields(time, message));
    }
    expect(alarmStore.getState().alarms.map((a) => `${a.time} ${a.message}`)).toEqual([
      "00:00 e",
      "08:00 b",
      "09:00 a",
      "09:00 c",
      "09:00 f",
      "23:59 d",
    ]);
    const ids = new Set(alarmStore.getState().alarms.map((a) => a.id));
    expect(ids.size).toBe(6);
  });

  it("init takes the stored list as it is, unsorted", async () => {
    const stored = [alarm({ time: "10:00" }), alarm({ time: "06:00" })];
    const { alarmStore } = await overlayWith(stored);
    expect(alarmStore.getState()).toMatchObject({ alarms: stored, loaded: true });
  });

  const fired = alarm({
    id: "x",
    time: "09:00",
    repeat: "date",
    date: "2026-03-02",
    enabled: false,
    lastFiredOn: "2026-03-02",
  });

  it.each<[string, Partial<AlarmFields>, Partial<Alarm>]>([
    ["a new time re-arms", { time: "09:05" }, { time: "09:05", enabled: true, lastFiredOn: undefined }],
    ["a new date re-arms", { date: "2026-03-09" }, { date: "2026-03-09", enabled: true, lastFiredOn: undefined }],
    [
      "the date taken away re-arms",
      { repeat: "daily", date: undefined },
      { repeat: "daily", date: undefined, enabled: true, lastFiredOn: undefined },
    ],
    [
      "the same time and date keep it off",
      { time: "09:00", date: "2026-03-02", message: "다시", repeat: "date" },
      { message: "다시", enabled: false, lastFiredOn: "2026-03-02" },
    ],
    ["a new message keeps it off", { message: "다시" }, { message: "다시", enabled: false, lastFiredOn: "2026-03-02" }],
    [
      "a new kind keeps it off and a field given as absent goes",
      { repeat: "weekly", weekdays: [2], date: "2026-03-02" },
      { repeat: "weekly", weekdays: [2], enabled: false, lastFiredOn: "2026-03-02" },
    ],
  ])("update: %s", async (_name, change, expected) => {
    const { shell, alarmStore } = await overlayWith([fired]);
    await alarmStore.getState().update("x", change);
    const updated = alarmStore.getState().alarms[0]!;
    expect(updated).toEqual(JSON.parse(JSON.stringify({ ...fired, ...expected })));
    expect(Object.keys(updated).filter((k) => updated[k as keyof Alarm] === undefined)).toEqual([]);
    expect(savedList(shell)).toEqual([updated]);
  });

  it("update sorts again after a change of time", async () => {
    const { alarmStore } = await overlayWith([alarm({ id: "a", time: "07:00" }), alarm({ id: "b", time: "08:00" })]);
    await alarmStore.getState().update("a", { time: "08:30" });
    expect(alarmStore.getState().alarms.map((a) => a.id)).toEqual(["b", "a"]);
  });

  it("update of an unknown id changes nothing but still writes the list", async () => {
    const stored = [alarm({ time: "07:00" })];
    const { shell, alarmStore } = await overlayWith(stored);
    await alarmStore.getState().update("missing", { time: "06:00" });
    expect(alarmStore.getState().alarms).toEqual(stored);
    expect(storeSets(shell)).toBe(1);
  });

  it("remove drops the alarm; toggle flips enabled and keeps lastFiredOn", async () => {
    const { shell, alarmStore } = await overlayWith([
      alarm({ id: "a", time: "07:00" }),
      alarm({ id: "b", time: "08:00", lastFiredOn: "2026-03-01" }),
    ]);
    await alarmStore.getState().remove("a");
    expect(savedList(shell)!.map((a) => a.id)).toEqual(["b"]);
    await alarmStore.getState().toggle("b");
    expect(savedList(shell)).toEqual([alarm({ id: "b", time: "08:00", enabled: false, lastFiredOn: "2026-03-01" })]);
    await alarmStore.getState().toggle("b");
    expect(alarmStore.getState().alarms[0]).toMatchObject({ enabled: true, lastFiredOn: "2026-03-01" });
  });
});

describe("alarmStore file and windows", () => {
  it("a missing file loads empty and a second init does nothing", async () => {
    const shell = createMemoryShell({ autoSaveMs: null });
    const { alarmStore } = await loadAlarmPage(shell, "main");
    await alarmStore.getState().init();
    expect(alarmStore.getState()).toMatchObject({ alarms: [], loaded: true });
    const calls = shell.calls.length;
    await alarmStore.getState().init();
    expect(shell.calls.length).toBe(calls);
    expect(shell.readFile("alarms.json")).toBeUndefined();
  });

  it("a stored value that is not a list loads as no alarms", async () => {
    const shell = createMemoryShell({ files: { "alarms.json": { alarms: { time: "09:00" } } }, autoSaveMs: null });
    const { alarmStore } = await loadAlarmPage(shell, "main");
    await alarmStore.getState().init();
    vi.setSystemTime(local("2026-03-02", "09:00:00"));
    await expect(alarmStore.getState().checkDue()).resolves.toBeUndefined();
    expect(alarmStore.getState().alarms).toEqual([]);
  });

  it("an init that cannot open the file rejects; later changes stay in memory", async () => {
    const shell = createMemoryShell({ autoSaveMs: null });
    shell.fail("store.load", "cannot resolve the data folder");
    const { alarmStore } = await loadAlarmPage(shell, "main");
    await expect(alarmStore.getState().init()).rejects.toBe("cannot resolve the data folder");
    expect(alarmStore.getState()).toMatchObject({ alarms: [], loaded: false });
    await alarmStore.getState().add({ time: "09:00", message: "", repeat: "once" });
    expect(alarmStore.getState().alarms).toHaveLength(1);
    expect(storeSets(shell)).toBe(0);
  });

  it("a failed save rejects after the change and lowers the writing flag", async () => {
    const shell = createMemoryShell({ autoSaveMs: null });
    const overlay = await loadAlarmPage(shell, "main");
    const settings = await loadAlarmPage(shell, "settings");
    await overlay.alarmStore.getState().init();
    await settings.alarmStore.getState().init();
    shell.fail("store.save", "disk full", 1);
    await expect(overlay.alarmStore.getState().add({ time: "09:00", message: "a", repeat: "once" })).rejects.toBe(
      "disk full",
    );
    expect(overlay.alarmStore.getState().alarms).toHaveLength(1);
    expect(shell.readFile("alarms.json")).toBeUndefined();
    await settings.alarmStore.getState().add({ time: "10:00", message: "b", repeat: "once" });
    await shell.flush();
    expect(overlay.alarmStore.getState().alarms.map((a) => a.message)).toEqual(["a", "b"]);
  });

  it("two windows follow each other's writes whole", async () => {
    const shell = createMemoryShell({ autoSaveMs: null });
    const overlay = await loadAlarmPage(shell, "main");
    const settings = await loadAlarmPage(shell, "settings");
    await overlay.alarmStore.getState().init();
    await settings.alarmStore.getState().init();

    await settings.alarmStore.getState().add({ time: "08:00", message: "회의", repeat: "daily" });
    await shell.flush();
    expect(overlay.alarmStore.getState().alarms).toEqual(settings.alarmStore.getState().alarms);
    const id = settings.alarmStore.getState().alarms[0]!.id;

    vi.setSystemTime(local("2026-03-02", "08:00:00"));
    await overlay.alarmStore.getState().checkDue();
    await shell.flush();
    expect(settings.alarmStore.getState().alarms[0]).toMatchObject({ id, lastFiredOn: "2026-03-02", enabled: true });

    await settings.alarmStore.getState().toggle(id);
    await shell.flush();
    expect(overlay.alarmStore.getState().alarms[0]).toMatchObject({ enabled: false, lastFiredOn: "2026-03-02" });
    // The settings window never fires alarms itself.
    expect(shell.notifications.every((n) => n.window === "main")).toBe(true);
  });

  it.each([
    ["the key deleted", (file: { delete(k: string): Promise<boolean> }) => file.delete("alarms")],
    ["the file cleared", (file: { clear(): Promise<void> }) => file.clear()],
  ])("%s elsewhere leaves the list in place", async (_name, wipe) => {
    const stored = [alarm({ time: "08:00" })];
    const { shell, alarmStore } = await overlayWith(stored);
    const { loadKeyValueFile } = await openWindow(shell, "settings", () => import("../foundation"));
    const other = await loadKeyValueFile("alarms.json");
    await wipe(other as never);
    await shell.flush();
    expect(storedList(shell)).toBeUndefined();
    expect(alarmStore.getState().alarms).toEqual(stored);
  });
});
