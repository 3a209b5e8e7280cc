import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CharacterStore } from "../character";
import { defaultSettings, type PomodoroSettings } from "../foundation";
import { createMemoryShell, type MemoryShell, type MemoryShellOptions, openWindow } from "../platform/testing";
import type { DailyStats, FocusTimerStore, TimerStatus } from "./focusTimerStore";

// A user at UTC+9: local 09:00 is midnight UTC, where the day's tally turns over.
const processTimeZone = process.env.TZ;
process.env.TZ = "Asia/Seoul";
afterAll(() => {
  if (processTimeZone === undefined) delete process.env.TZ;
  else process.env.TZ = processTimeZone;
});

const day1 = "2026-03-01";
const day2 = "2026-03-02";
const minute = 60_000;

interface TimerWindow {
  timer: FocusTimerStore;
  character: CharacterStore;
  utcDateKey: () => string;
  resumePhase: () => "focus" | "break";
}

async function loadWindow(shell: MemoryShell, label = "main"): Promise<TimerWindow> {
  return openWindow(shell, label, async () => {
    const focus = await import("./focusTimerStore");
    const { characterStore } = await import("../character");
    // Connected as the overlay connects it.
    focus.setFocusCharacter(() => characterStore.getState());
    return {
      timer: focus.focusTimerStore,
      character: characterStore,
      utcDateKey: focus.utcDateKey,
      resumePhase: focus.currentResumePhase,
    };
  });
}

function shellWith(stats?: Record<string, DailyStats>): MemoryShell {
  const options: MemoryShellOptions = { autoSaveMs: null };
  if (stats) options.files = { "stats.json": stats };
  return createMemoryShell(options);
}

/** The overlay's copy of the timer, initialised. */
async function overlay(stats?: Record<string, DailyStats>) {
  const shell = shellWith(stats);
  const win = await loadWindow(shell);
  await win.timer.getState().init();
  return { shell, ...win };
}

const pomodoro = (over: Partial<PomodoroSettings> = {}): PomodoroSettings => ({ ...defaultSettings.pomodoro, ...over });

/** The records written to stats.json, in the order the window wrote them. */
const writes = (shell: MemoryShell) =>
  shell.calls
    .filter((c) => c.cmd === "store.set")
    .map((c) => ({ key: c.args.key as string, ...(c.args.value as DailyStats) }));
const saves = (shell: MemoryShell) => shell.calls.filter((c) => c.cmd === "store.save").length;
const stored = (shell: MemoryShell) => shell.storeContent("stats.json");

/** Advances the clock and lets the shell answer what the ticks sent. */
async function run(shell: MemoryShell, ms: number) {
  vi.advanceTimersByTime(ms);
  await shell.flush();
}

/** Every status the store passes through, in order, without repeats. */
function statusTrail(timer: FocusTimerStore): TimerStatus[] {
  const trail: TimerStatus[] = [];
  timer.subscribe((s, prev) => {
    if (s.status !== prev.status) trail.push(s.status);
  });
  return trail;
}

beforeEach(() => {
  // 10:00 local on the 2nd, 01:00 UTC.
  vi.useFakeTimers({ now: new Date(`${day2}T01:00:00.000Z`) });
});
afterEach(() => {
  vi.useRealTimers();
});

describe("a run", () => {
  it("with both auto-starts: four focus phases with short breaks between, then done", async () => {
    const { shell, timer, character } = await overlay();
    const trail = statusTrail(timer);
    const breakLengths: number[] = [];
    timer.subscribe((s, prev) => {
      if (s.status === "break" && prev.status !== "break") breakLengths.push(s.secondsLeft);
    });
    timer
      .getState()
      .start(pomodoro({ autoStartBreak: true, autoStartFocus: true, breakMinutes: 5, longBreakMinutes: 15 }));
    expect(character.getState().base).toBe("focus");
    expect(character.getState().bubble?.text).toBe("집중 시작! 같이 달려요 🔥");

    await run(shell, (4 * 25 + 3 * 5) * minute);

    // The fourth set ends the run: the cheering, no break after it.
    expect(trail).toEqual(["focus", "break", "focus", "break", "focus", "break", "focus", "done"]);
    expect(breakLengths).toEqual([300, 300, 300]);
    expect(timer.getState()).toMatchObject({
      status: "done",
      secondsLeft: 0,
      completedCycles: 4,
      todayFocusSeconds: 6000,
    });
    expect(character.getState().base).toBe("idle");
    expect(character.getState().current()).toBe("cheering");
    expect(character.getState().bubble?.text).toBe("오늘 목표 세트를 모두 끝냈어요! 🎉");
    const focusDone = { window: "main", title: "집중 완료!", body: "25분 집중을 끝냈어요. 잠깐 쉬어요." };
    const breakDone = { window: "main", title: "휴식 끝", body: "다시 집중할 시간이에요." };
    expect(shell.notifications).toEqual([
      ...[focusDone, breakDone, focusDone, breakDone, focusDone, breakDone],
      focusDone,
    ]);

    // The tick is gone: nothing moves afterwards.
    await run(shell, 60 * minute);
    expect(timer.getState()).toMatchObject({ status: "done", secondsLeft: 0, todayFocusSeconds: 6000 });
    expect(shell.notifications).toHaveLength(7);
  });

  it("without auto-start of focus pauses before each focus phase until resume", async () => {
    const { shell, timer, character, resumePhase } = await overlay();
    const trail = statusTrail(timer);
    timer.getState().start(pomodoro({ autoStartBreak: true, autoStartFocus: false }));
    for (let phase = 1; phase < 4; phase++) {
      await run(shell, 30 * minute);
      expect(timer.getState()).toMatchObject({ status: "paused", secondsLeft: 1500, completedCycles: phase });
      expect(resumePhase()).toBe("focus");
      expect(character.getState().base).toBe("idle");
      expect(character.getState().bubble?.text).toBe("다시 집중해볼까요?");
      // Paused means paused: the clock stands however long the user waits.
      await run(shell, 10 * minute);
      expect(timer.getState().secondsLeft).toBe(1500);
      timer.getState().resume();
      expect(character.getState().base).toBe("focus");
    }
    await run(shell, 25 * minute);
    expect(trail).toEqual([
      "focus",
      "break",
      "paused",
      "focus",
      "break",
      "paused",
      "focus",
      "break",
      "paused",
      "focus",
      "done",
    ]);
  });

  it("with neither auto-start pauses before every phase, each resume starting the next", async () => {
    const { shell, timer, character } = await overlay();
    const trail = statusTrail(timer);
    timer.getState().start(pomodoro({ autoStartBreak: false, autoStartFocus: false, cyclesBeforeLongBreak: 2 }));
    const bases: string[] = [];
    for (const length of [25, 5, 25]) {
      await run(shell, length * minute);
      bases.push(character.getState().base);
      timer.getState().resume();
    }
    // The second set ends the run: no break is offered after it.
    expect(trail).toEqual(["focus", "paused", "break", "paused", "focus", "done"]);
    expect(bases).toEqual(["break", "idle", "idle"]);
  });

  it("without auto-start of the break pauses after a focus phase with the break's length, base break", async () => {
    const { shell, timer, character, resumePhase } = await overlay();
    timer.getState().start(pomodoro({ autoStartBreak: false, autoStartFocus: true, breakMinutes: 7 }));
    await run(shell, 25 * minute);
    expect(timer.getState()).toMatchObject({ status: "paused", secondsLeft: 420, completedCycles: 1 });
    expect(resumePhase()).toBe("break");
    expect(character.getState().base).toBe("break");
    expect(character.getState().bubble?.text).toBe("수고했어요! 잠깐 쉬어요 ☕");
    timer.getState().resume();
    expect(timer.getState().status).toBe("break");
    expect(character.getState().base).toBe("break");
    await run(shell, 7 * minute);
    // The break ends into focus by itself.
    expect(timer.getState()).toMatchObject({ status: "focus", secondsLeft: 1500 });
    expect(character.getState().base).toBe("focus");
  });

  it.each([
    ["at", 4],
    ["past", 6],
  ])("a second run on a day already %s its target ends after its first focus phase", async (_, done) => {
    const { shell, timer, character } = await overlay({ [day2]: { focusSeconds: 6000, completedCycles: done } });
    const trail = statusTrail(timer);
    timer.getState().start(pomodoro({ autoStartBreak: true, autoStartFocus: true }));
    expect(timer.getState()).toMatchObject({ completedCycles: done, targetCycles: 4 });
    await run(shell, 25 * minute);
    expect(trail).toEqual(["focus", "done"]);
    expect(timer.getState()).toMatchObject({
      status: "done",
      secondsLeft: 0,
      completedCycles: done + 1,
      todayFocusSeconds: 7500,
    });
    expect(character.getState().current()).toBe("cheering");
    expect(character.getState().bubble?.text).toBe("오늘 목표 세트를 모두 끝냈어요! 🎉");
    expect(stored(shell)?.[day2]).toEqual({ focusSeconds: 7500, completedCycles: done + 1 });
    await run(shell, 10 * minute);
    expect(timer.getState().status).toBe("done");
  });

  it("a run on a day with sets already done ends when the day's tally reaches the target", async () => {
    const { shell, timer } = await overlay({ [day2]: { focusSeconds: 3000, completedCycles: 2 } });
    const trail = statusTrail(timer);
    timer.getState().start(pomodoro({ autoStartBreak: true, autoStartFocus: true }));
    await run(shell, (2 * 25 + 5) * minute);
    expect(trail).toEqual(["focus", "break", "focus", "done"]);
    expect(timer.getState()).toMatchObject({ completedCycles: 4, todayFocusSeconds: 6000 });
  });

  it("pause keeps the clock and idles the character; resume goes on from there", async () => {
    const { shell, timer, character, resumePhase } = await overlay();
    timer.getState().start(pomodoro());
    await run(shell, 100_000);
    timer.getState().pause();
    expect(timer.getState()).toMatchObject({ status: "paused", secondsLeft: 1400, todayFocusSeconds: 100 });
    expect(resumePhase()).toBe("focus");
    expect(character.getState().base).toBe("idle");
    await run(shell, 5 * minute);
    expect(timer.getState().secondsLeft).toBe(1400);
    timer.getState().resume();
    expect(character.getState().base).toBe("focus");
    await run(shell, 1000);
    expect(timer.getState()).toMatchObject({ status: "focus", secondsLeft: 1399, todayFocusSeconds: 101 });
  });

  it.each<[string, TimerStatus]>([
    ["pause", "idle"],
    ["resume", "idle"],
    ["resume", "focus"],
    ["pause", "paused"],
    ["pause", "done"],
  ])("%s does nothing from %s", async (operation, status) => {
    const { timer } = await overlay();
    timer.setState({ status, secondsLeft: 42 });
    const before = timer.getState();
    if (operation === "pause") timer.getState().pause();
    else timer.getState().resume();
    expect(timer.getState()).toBe(before);
  });

  it.each([0, -3])("a focus length of %i minutes ends the phase at the first tick", async (focusMinutes) => {
    const { shell, timer } = await overlay();
    timer.getState().start(pomodoro({ focusMinutes, autoStartBreak: true }));
    await run(shell, 1000);
    expect(timer.getState()).toMatchObject({
      status: "break",
      secondsLeft: 300,
      completedCycles: 1,
      todayFocusSeconds: 1,
    });
    expect(shell.notifications[0]?.body).toBe(`${focusMinutes}분 집중을 끝냈어요. 잠깐 쉬어요.`);
  });

  it("a focus length of 2000 minutes runs its whole 120000 seconds", async () => {
    const { shell, timer } = await overlay();
    timer.getState().start(pomodoro({ focusMinutes: 2000, autoStartBreak: true }));
    expect(timer.getState().secondsLeft).toBe(120_000);
    // Over a day and a half: the tally moves to the next day on the way, the phase runs on.
    await run(shell, 119_999_000);
    expect(timer.getState()).toMatchObject({ status: "focus", secondsLeft: 1 });
    await run(shell, 1000);
    expect(timer.getState()).toMatchObject({ status: "break", secondsLeft: 300, completedCycles: 1 });
    expect(shell.notifications[0]?.body).toBe("2000분 집중을 끝냈어요. 잠깐 쉬어요.");
  });

  it.each([0, -1])("a break length of %i minutes ends the break at the first tick", async (breakMinutes) => {
    const { shell, timer } = await overlay();
    timer.getState().start(pomodoro({ focusMinutes: 1, breakMinutes, autoStartFocus: true }));
    await run(shell, 60_000);
    expect(timer.getState().status).toBe("break");
    await run(shell, 1000);
    expect(timer.getState()).toMatchObject({ status: "focus", secondsLeft: 60, todayFocusSeconds: 60 });
  });

  it.each([
    [0.33, 20],
    [0.341, 20],
    [0.5, 30],
    [1 / 120, 1],
    [0.001, 1],
    [0, 1],
    [-3, 1],
  ])(
    "%d focus minutes make a phase of %i whole seconds, and 0.33 break minutes one of 20",
    async (focusMinutes, seconds) => {
      const { shell, timer } = await overlay();
      timer
        .getState()
        .start(pomodoro({ focusMinutes, breakMinutes: 0.33, autoStartBreak: true, autoStartFocus: true }));
      expect(timer.getState().secondsLeft).toBe(seconds);
      await run(shell, (seconds - 1) * 1000);
      expect(timer.getState().status).toBe("focus");
      await run(shell, 1000);
      expect(timer.getState()).toMatchObject({ status: "break", secondsLeft: 20, todayFocusSeconds: seconds });
      await run(shell, 20_000);
      expect(timer.getState()).toMatchObject({ status: "focus", secondsLeft: seconds });
      for (const { focusSeconds } of writes(shell)) expect(Number.isInteger(focusSeconds)).toBe(true);
    },
  );

  it("start during a run restarts it with a full focus phase and a single tick", async () => {
    const { shell, timer, character } = await overlay();
    timer.getState().start(pomodoro());
    await run(shell, 10 * minute);
    timer.getState().start(pomodoro({ focusMinutes: 50, cyclesBeforeLongBreak: 2 }));
    expect(timer.getState()).toMatchObject({
      status: "focus",
      secondsLeft: 3000,
      targetCycles: 2,
      todayFocusSeconds: 600,
    });
    expect(character.getState().bubble?.text).toBe("집중 시작! 같이 달려요 🔥");
    await run(shell, 1000);
    expect(timer.getState()).toMatchObject({ secondsLeft: 2999, todayFocusSeconds: 601 });
  });
});

describe("the character", () => {
  it("is told each cue of a one-phase run, and a window without one runs the same way", async () => {
    const shell = shellWith();
    const focus = await openWindow(shell, "settings", () => import("./focusTimerStore"));
    await focus.focusTimerStore.getState().init();
    const cfg = pomodoro({ focusMinutes: 1, cyclesBeforeLongBreak: 1 });
    focus.focusTimerStore.getState().start(cfg);
    await run(shell, 60_000);
    expect(focus.focusTimerStore.getState()).toMatchObject({
      status: "done",
      completedCycles: 1,
      todayFocusSeconds: 60,
    });

    const cues: string[] = [];
    focus.setFocusCharacter(() => ({
      setBase: (state) => cues.push(`base ${state}`),
      say: (text, ms) => cues.push(`say ${text} ${ms}`),
      react: (state, ms, text) => cues.push(`react ${state} ${ms} ${text}`),
    }));
    focus.focusTimerStore.getState().start(cfg);
    await run(shell, 60_000);
    expect(cues).toEqual([
      "base focus",
      "say 집중 시작! 같이 달려요 🔥 4000",
      "base break",
      "say 수고했어요! 잠깐 쉬어요 ☕ 6000",
      "base idle",
      "react cheering 4000 오늘 목표 세트를 모두 끝냈어요! 🎉",
    ]);
  });
});

describe("stop", () => {
  const reach: Record<TimerStatus, (w: { shell: MemoryShell; timer: FocusTimerStore }) => Promise<void>> = {
    idle: async () => {},
    focus: async ({ shell, timer }) => {
      timer.getState().start(pomodoro());
      await run(shell, 40_000);
    },
    break: async ({ shell, timer }) => {
      timer.getState().start(pomodoro({ focusMinutes: 1 }));
      await run(shell, 70_000);
    },
    paused: async ({ shell, timer }) => {
      timer.getState().start(pomodoro());
      await run(shell, 40_000);
      timer.getState().pause();
    },
    done: async ({ shell, timer }) => {
      timer.getState().start(pomodoro({ focusMinutes: 1, cyclesBeforeLongBreak: 1, longBreakMinutes: 1 }));
      await run(shell, 120_000);
    },
  };

  it.each(Object.keys(reach) as TimerStatus[])("from %s writes the day's record and leaves idle", async (status) => {
    const { shell, timer, character } = await overlay({ [day2]: { focusSeconds: 100, completedCycles: 1 } });
    await reach[status]({ shell, timer });
    expect(timer.getState().status).toBe(status);
    const { todayFocusSeconds, completedCycles } = timer.getState();
    const before = writes(shell).length;

    timer.getState().stop();
    await shell.flush();

    expect(timer.getState()).toMatchObject({ status: "idle", secondsLeft: 0, todayFocusSeconds, completedCycles });
    expect(writes(shell).slice(before)).toEqual([{ key: day2, focusSeconds: todayFocusSeconds, completedCycles }]);
    expect(stored(shell)?.[day2]).toEqual({ focusSeconds: todayFocusSeconds, completedCycles });
    expect(JSON.parse(shell.readFile("stats.json")!)[day2]).toEqual({
      focusSeconds: todayFocusSeconds,
      completedCycles,
    });
    expect(character.getState().base).toBe("idle");
    await run(shell, 10 * minute);
    expect(timer.getState()).toMatchObject({ status: "idle", todayFocusSeconds });
  });
});

describe("the day's record", () => {
  it("a 25-minute phase adds 1500 seconds and one phase, written at every 30 and at its end", async () => {
    const { shell, timer } = await overlay();
    timer.getState().start(pomodoro());
    await run(shell, 25 * minute);
    expect(timer.getState()).toMatchObject({ todayFocusSeconds: 1500, completedCycles: 1 });
    const expected = Array.from({ length: 49 }, (_, i) => ({
      key: day2,
      focusSeconds: 30 * (i + 1),
      completedCycles: 0,
    }));
    expected.push({ key: day2, focusSeconds: 1500, completedCycles: 1 });
    expect(writes(shell)).toEqual(expected);
    expect(saves(shell)).toBe(50);
    expect(stored(shell)).toEqual({ [day2]: { focusSeconds: 1500, completedCycles: 1 } });
  });

  it("writes at the multiples of the day's total, not of the phase's own seconds", async () => {
    const { shell, timer } = await overlay({ [day2]: { focusSeconds: 1000, completedCycles: 2 } });
    timer.getState().start(pomodoro({ focusMinutes: 1 }));
    await run(shell, 60_000);
    expect(writes(shell)).toEqual([
      { key: day2, focusSeconds: 1020, completedCycles: 2 },
      { key: day2, focusSeconds: 1050, completedCycles: 2 },
      { key: day2, focusSeconds: 1060, completedCycles: 3 },
    ]);
  });

  it("break seconds count for nothing and the end of a break writes nothing", async () => {
    const { shell, timer } = await overlay();
    timer.getState().start(pomodoro({ focusMinutes: 1, breakMinutes: 2, autoStartFocus: false }));
    await run(shell, 60_000);
    const afterFocus = writes(shell).length;
    await run(shell, 2 * minute);
    expect(timer.getState()).toMatchObject({ status: "paused", todayFocusSeconds: 60, completedCycles: 1 });
    expect(writes(shell)).toHaveLength(afterFocus);
  });

  it("init reads the record of the UTC date: 08:59 and 09:01 at UTC+9 are two days, 23:59 and 00:01 one", async () => {
    const shell = shellWith({
      [day1]: { focusSeconds: 300, completedCycles: 1 },
      [day2]: { focusSeconds: 900, completedCycles: 3 },
    });
    const tallyAt = async (instant: Date) => {
      vi.setSystemTime(instant); // local time, UTC+9
      const win = await loadWindow(shell);
      await win.timer.getState().init();
      const { todayFocusSeconds, completedCycles } = win.timer.getState();
      return [win.utcDateKey(), todayFocusSeconds, completedCycles];
    };
    expect(await tallyAt(new Date(2026, 2, 2, 8, 59))).toEqual([day1, 300, 1]);
    expect(await tallyAt(new Date(2026, 2, 2, 9, 1))).toEqual([day2, 900, 3]);
    expect(await tallyAt(new Date(2026, 2, 1, 23, 59))).toEqual([day1, 300, 1]);
    expect(await tallyAt(new Date(2026, 2, 2, 0, 1))).toEqual([day1, 300, 1]);
  });

  it("no record for today leaves the tally at zero", async () => {
    const w = await overlay({ [day1]: { focusSeconds: 300, completedCycles: 1 } });
    expect(w.timer.getState()).toMatchObject({ todayFocusSeconds: 0, completedCycles: 0 });
  });

  it.each<[string, unknown]>([
    ["text", "many"],
    ["a negative number", -600],
    ["a fraction", 12.5],
    ["null", null],
    ["a list", [600]],
  ])("a stored field holding %s counts as 0, the other keeps its count", async (_, value) => {
    let w = await overlay({ [day2]: { focusSeconds: value, completedCycles: 2 } as unknown as DailyStats });
    expect(w.timer.getState()).toMatchObject({ todayFocusSeconds: 0, completedCycles: 2 });
    w = await overlay({ [day2]: { focusSeconds: 600, completedCycles: value } as unknown as DailyStats });
    expect(w.timer.getState()).toMatchObject({ todayFocusSeconds: 600, completedCycles: 0 });
  });

  it("when the record cannot be read, init rejects, runs go on and nothing is written", async () => {
    const shell = shellWith({ [day2]: { focusSeconds: 3000, completedCycles: 2 } });
    const { timer } = await loadWindow(shell);
    shell.fail("store.get", "read failed", 1);
    await expect(timer.getState().init()).rejects.toThrow("read failed");
    timer.getState().start(pomodoro({ focusMinutes: 1 }));
    await run(shell, 60_000);
    timer.getState().stop();
    await shell.flush();
    expect(timer.getState()).toMatchObject({ completedCycles: 1, todayFocusSeconds: 60 });
    expect(writes(shell)).toEqual([]);
    expect(stored(shell)?.[day2]).toEqual({ focusSeconds: 3000, completedCycles: 2 });
  });

  it("a failed write changes nothing and the next write carries the whole record", async () => {
    const { shell, timer } = await overlay();
    shell.fail("store.set", "disk full", 1);
    timer.getState().start(pomodoro());
    await run(shell, 60_000);
    expect(timer.getState().todayFocusSeconds).toBe(60);
    expect(stored(shell)).toEqual({ [day2]: { focusSeconds: 60, completedCycles: 0 } });
  });
});

describe("a date change during a run", () => {
  it.each<[string, DailyStats | undefined]>([
    ["with no record yet", undefined],
    ["with a record already stored", { focusSeconds: 100, completedCycles: 1 }],
  ])("moves the tally to the new day at its first write, %s", async (_case, newDay) => {
    vi.setSystemTime(new Date(`${day1}T23:59:50.500Z`)); // 08:59:50 local, on the 2nd
    const stats: Record<string, DailyStats> = { [day1]: { focusSeconds: 990, completedCycles: 2 } };
    if (newDay) stats[day2] = newDay;
    const { shell, timer } = await overlay(stats);
    const base = newDay ?? { focusSeconds: 0, completedCycles: 0 };
    timer.getState().start(pomodoro());

    // 29 ticks: nine before midnight, twenty after; the running total still holds day 1's figures.
    await run(shell, 29_000);
    expect(timer.getState().todayFocusSeconds).toBe(1019);
    expect(writes(shell)).toEqual([]);

    // The 30th makes the total 1020, a write: it lands under day 2 with day 2's own seconds only.
    await run(shell, 1000);
    expect(writes(shell)).toEqual([
      { key: day2, focusSeconds: base.focusSeconds + 21, completedCycles: base.completedCycles },
    ]);
    expect(timer.getState()).toMatchObject({
      todayFocusSeconds: base.focusSeconds + 21,
      completedCycles: base.completedCycles,
    });
    expect(stored(shell)?.[day1]).toEqual({ focusSeconds: 990, completedCycles: 2 });

    await run(shell, (1500 - 30) * 1000);
    expect(timer.getState()).toMatchObject({
      status: "break",
      todayFocusSeconds: base.focusSeconds + 1491,
      completedCycles: base.completedCycles + 1,
    });
    expect(stored(shell)).toEqual({
      [day1]: { focusSeconds: 990, completedCycles: 2 },
      [day2]: { focusSeconds: base.focusSeconds + 1491, completedCycles: base.completedCycles + 1 },
    });
    // From then on at every multiple of 30 of the new day's total, and at the phase's end.
    const later = writes(shell)
      .slice(1, -1)
      .map((w) => w.focusSeconds);
    expect(later[0]).toBe(Math.ceil((base.focusSeconds + 22) / 30) * 30);
    expect(later.every((s, i) => s % 30 === 0 && (i === 0 || s - later[i - 1]! === 30))).toBe(true);
  });

  it("a clear that comes while the new day's record is being read drops that record", async () => {
    vi.setSystemTime(new Date(`${day1}T23:59:50.500Z`));
    const { shell, timer } = await overlay({
      [day1]: { focusSeconds: 990, completedCycles: 2 },
      [day2]: { focusSeconds: 100, completedCycles: 1 },
    });
    const other = await openWindow(shell, "settings", () => import("../foundation"));
    const stats = await other.loadKeyValueFile("stats.json");
    timer.getState().start(pomodoro());
    const read = shell.pause("store.get");
    await run(shell, 30_000);
    expect(read.pending).toBe(1);
    await stats.clear();
    await shell.flush();
    read.release();
    await shell.flush();
    expect(timer.getState()).toMatchObject({ todayFocusSeconds: 0, completedCycles: 0 });
    await run(shell, 30_000);
    expect(stored(shell)).toEqual({ [day2]: { focusSeconds: 30, completedCycles: 0 } });
  });

  it("a stop after midnight while paused records the new day empty and leaves the old one alone", async () => {
    vi.setSystemTime(new Date(`${day1}T23:59:00.000Z`));
    const { shell, timer } = await overlay({ [day1]: { focusSeconds: 990, completedCycles: 2 } });
    timer.getState().start(pomodoro());
    await run(shell, 30_000);
    timer.getState().pause();
    await run(shell, 5 * minute);
    timer.getState().stop();
    await shell.flush();
    expect(timer.getState()).toMatchObject({ todayFocusSeconds: 0, completedCycles: 0 });
    expect(stored(shell)).toEqual({
      [day1]: { focusSeconds: 1020, completedCycles: 2 },
      [day2]: { focusSeconds: 0, completedCycles: 0 },
    });
  });

  it("a phase that ends after midnight counts on the new day", async () => {
    vi.setSystemTime(new Date(`${day1}T23:59:50.500Z`));
    const { shell, timer } = await overlay({ [day1]: { focusSeconds: 0, completedCycles: 3 } });
    timer.getState().start(pomodoro({ focusMinutes: 0.25 }));
    await run(shell, 15_000);
    expect(timer.getState()).toMatchObject({ status: "break", todayFocusSeconds: 6, completedCycles: 1 });
    expect(stored(shell)).toEqual({
      [day1]: { focusSeconds: 0, completedCycles: 3 },
      [day2]: { focusSeconds: 6, completedCycles: 1 },
    });
  });
});

describe("two windows", () => {
  it("clearing stats.json in the settings window zeroes the overlay's tally while the phase goes on", async () => {
    const shell = shellWith({ [day2]: { focusSeconds: 600, completedCycles: 2 } });
    const main = await loadWindow(shell, "main");
    await main.timer.getState().init();
    const settings = await openWindow(shell, "settings", async () => ({
      ...(await import("./focusTimerStore")),
      ...(await import("../foundation")),
    }));
    await settings.focusTimerStore.getState().init();

    main.timer.getState().start(pomodoro());
    await run(shell, 40_000);
    // The overlay's own writes do not disturb the other window's copy, nor its own.
    expect(main.timer.getState().todayFocusSeconds).toBe(640);
    expect(settings.focusTimerStore.getState().todayFocusSeconds).toBe(600);

    const stats = await settings.loadKeyValueFile("stats.json");
    await stats.clear();
    await stats.save();
    await shell.flush();

    expect(main.timer.getState()).toMatchObject({
      status: "focus",
      secondsLeft: 1460,
      todayFocusSeconds: 0,
      completedCycles: 0,
    });
    expect(settings.focusTimerStore.getState()).toMatchObject({ todayFocusSeconds: 0, completedCycles: 0 });
    expect(main.character.getState().base).toBe("focus");

    await run(shell, 30_000);
    expect(stored(shell)).toEqual({ [day2]: { focusSeconds: 30, completedCycles: 0 } });
    expect(main.timer.getState()).toMatchObject({ secondsLeft: 1430, todayFocusSeconds: 30 });
  });
});
