import type { CharacterState } from "../character";
import {
  createViewStore,
  isRecord,
  notifyUser,
  persistToFile,
  type KeyValueFile,
  type PomodoroSettings,
  type Store,
} from "../foundation";

export type TimerStatus = "idle" | "focus" | "break" | "paused" | "done";

/** One day's record in stats.json, under the day's UTC date. */
export interface DailyStats {
  focusSeconds: number;
  completedCycles: number;
}

export interface FocusTimerState {
  status: TimerStatus;
  /** Seconds left in the running phase; while paused, in the phase that `resume` continues or starts. */
  secondsLeft: number;
  /** Focus phases completed today: the day's tally, not the run's. */
  completedCycles: number;
  /** The run's goal: the run ends when the day's `completedCycles` reaches it. */
  targetCycles: number;
  /** Focus seconds counted today. */
  todayFocusSeconds: number;
  /** The settings the run was started with; phase lengths and auto-starts come from here only. */
  cfg: PomodoroSettings | null;

  /** Opens stats.json, reads today's record and follows its removal. */
  init(): Promise<void>;
  /** Starts a run with a full focus phase (also while one runs). */
  start(cfg: PomodoroSettings): void;
  pause(): void;
  resume(): void;
  /** Ends the run in any status and records the day's tally. */
  stop(): void;
}

export type FocusTimerStore = Store<FocusTimerState>;

/** What the timer asks of the character: a standing state that follows the phase, and its lines. */
export interface FocusCharacter {
  setBase(state: CharacterState): void;
  say(text: string, durationMs: number): void;
  react(state: CharacterState, durationMs: number, text: string): void;
}

const absentCharacter: FocusCharacter = { setBase: () => {}, say: () => {}, react: () => {} };
// This window's character, as the overlay connects it; until then the timer runs without one.
let focusCharacter: () => FocusCharacter = () => absentCharacter;

/** Connects the character that the timer drives (the overlay's start-up does). */
export function setFocusCharacter(current: () => FocusCharacter): void {
  focusCharacter = current;
}

export const statsFileName = "stats.json";
const tickMs = 1000;
const saveEverySeconds = 30;

const startLine = "집중 시작! 같이 달려요 🔥";
const focusDoneTitle = "집중 완료!";
const focusDoneBody = "분 집중을 끝냈어요. 잠깐 쉬어요.";
const focusDoneLine = "수고했어요! 잠깐 쉬어요 ☕";
const runDoneLine = "오늘 목표 세트를 모두 끝냈어요! 🎉";
const breakDoneTitle = "휴식 끝";
const breakDoneBody = "다시 집중할 시간이에요.";
const breakDoneLine = "다시 집중해볼까요?";

/**
 * A phase's length in whole seconds: minutes typed with a fraction (0.33) are rounded to the nearest
 * second, and a phase lasts at least one (so zero or negative minutes end it at the first tick).
 */
export function phaseSeconds(minutes: number): number {
  return Math.max(1, Math.round(minutes * 60));
}

/**
 * Today's key in stats.json: the current date in UTC, YYYY-MM-DD, not the local date. Every stored
 * record is keyed this way, so a user east of Greenwich starts a new day's tally during the morning.
 */
export function utcDateKey(): string {
  return new Date().toISOString().slice(0, 10);
}

// This window's values beside the store: this module is loaded once per page.
let tick: ReturnType<typeof setInterval> | null = null;
let resumePhase: "focus" | "break" = "focus";

// The day the running totals belong to, and, once a tick has run on a later UTC date, the totals as
// they stood when that date began. The next write moves the totals over to the new day.
let tallyDay = utcDateKey();
let tallyAtDayChange: DailyStats | null = null;
// The new day's stored record while it is being read; writes issued meanwhile wait for it. Once the
// file is cleared, what was read no longer counts.
let dayRecordRead: { record: Promise<DailyStats>; cleared: boolean } | null = null;
let unwatchDay: Promise<() => void> | null = null;

/** The phase that `resume` continues. */
export function currentResumePhase(): "focus" | "break" {
  return resumePhase;
}

/** A stored day's record; a field that is not a count (a whole number, 0 or more) counts as 0. */
function readDailyStats(value: unknown): DailyStats | undefined {
  if (!isRecord(value)) return undefined;
  const count = (field: unknown) => (Number.isSafeInteger(field) && (field as number) >= 0 ? (field as number) : 0);
  return { focusSeconds: count(value.focusSeconds), completedCycles: count(value.completedCycles) };
}

// One record per UTC day, each under its date.
const statsFile = persistToFile<DailyStats | undefined>({
  fileName: statsFileName,
  key: utcDateKey,
  take: readDailyStats,
});

/**
 * Writes the day's record under `key` (today's UTC date) and saves the file; does nothing while no
 * stats file is held. Nobody waits for it, and a failure changes nothing: the next write carries the
 * whole record again.
 */
export async function saveDailyStats(focusSeconds: number, completedCycles: number, key = utcDateKey()): Promise<void> {
  if (!statsFile.file) return;
  try {
    const pending = dayRecordRead;
    if (pending) {
      // Counted before the new day's stored record was laid under the totals.
      const stored = await pending.record;
      if (!pending.cleared) {
        focusSeconds += stored.focusSeconds;
        completedCycles += stored.completedCycles;
      }
    }
    await statsFile.write({ focusSeconds, completedCycles }, key);
  } catch {
    // Not retried and not reported.
  }
}

export const focusTimerStore: FocusTimerStore = createViewStore<FocusTimerState>((set, get) => {
  const character = () => focusCharacter();

  const stopTick = () => {
    if (tick !== null) clearInterval(tick);
    tick = null;
  };
  const startTick = () => {
    stopTick();
    tick = setInterval(onTick, tickMs);
  };

  const watchDay = (kv: KeyValueFile, key: string) => {
    const previous = unwatchDay;
    unwatchDay = kv.watchKey<unknown>(key, (value) => {
      // Only the removal counts (the file was cleared); the values that arrive are this window's own.
      if (value !== undefined || key !== tallyDay) return;
      if (tallyAtDayChange) tallyAtDayChange = { focusSeconds: 0, completedCycles: 0 };
      if (dayRecordRead) dayRecordRead.cleared = true;
      set({ todayFocusSeconds: 0, completedCycles: 0 });
    });
    unwatchDay.catch(() => undefined);
    previous?.then((unwatch) => unwatch()).catch(() => undefined);
  };

  /**
   * The totals to record now. When the UTC date has changed since they were read, the totals restart
   * from the new day's record with what was counted on that day, so that no day's seconds or phases
   * are written under another day's date.
   */
  const tallyForDay = (today: string, tally: DailyStats): DailyStats => {
    if (today === tallyDay) return tally;
    const before = tallyAtDayChange ?? tally;
    const counted: DailyStats = {
      focusSeconds: tally.focusSeconds - before.focusSeconds,
      completedCycles: tally.completedCycles - before.completedCycles,
    };
    tallyDay = today;
    tallyAtDayChange = null;
    const kv = statsFile.file;
    if (kv) {
      watchDay(kv, today);
      // A record that cannot be read counts as none.
      const read = {
        record: statsFile
          .read(today)
          .then((value) => value ?? { focusSeconds: 0, completedCycles: 0 })
          .catch(() => ({ focusSeconds: 0, completedCycles: 0 })),
        cleared: false,
      };
      dayRecordRead = read;
      void read.record.then((stored) => {
        if (dayRecordRead === read) dayRecordRead = null;
        if (read.cleared) return;
        set((s) => ({
          todayFocusSeconds: s.todayFocusSeconds + stored.focusSeconds,
          completedCycles: s.completedCycles + stored.completedCycles,
        }));
      });
    }
    return counted;
  };

  /** Records the totals (moved to a new day when the date changed) and returns what was recorded. */
  const record = (tally: DailyStats): DailyStats => {
    const day = utcDateKey();
    const today = tallyForDay(day, tally);
    void saveDailyStats(today.focusSeconds, today.completedCycles, day);
    return today;
  };

  const endFocus = (cfg: PomodoroSettings, total: number) => {
    const { focusSeconds, completedCycles: n } = record({
      focusSeconds: total,
      completedCycles: get().completedCycles + 1,
    });
    void notifyUser(focusDoneTitle, `${cfg.focusMinutes}${focusDoneBody}`);
    character().setBase("break");
    character().say(focusDoneLine, 6000);
    // The target counts the day's phases, not the run's: a run started once the day's target is
    // reached ends after its first focus phase.
    if (n >= get().targetCycles) {
      stopTick();
      set({ status: "done", secondsLeft: 0, completedCycles: n, todayFocusSeconds: focusSeconds });
      character().setBase("idle");
      character().react("cheering", 4000, runDoneLine);
      return;
    }
    // The run's target is the number of sets before the long break and the run ends there, so every
    // break within a run is a short one.
    const secondsLeft = phaseSeconds(cfg.breakMinutes);
    const tally = { secondsLeft, completedCycles: n, todayFocusSeconds: focusSeconds };
    if (cfg.autoStartBreak) {
      set({ status: "break", ...tally });
    } else {
      stopTick();
      set({ status: "paused", ...tally });
      resumePhase = "break";
    }
  };

  const endBreak = (cfg: PomodoroSettings, total: number) => {
    void notifyUser(breakDoneTitle, breakDoneBody);
    character().setBase(cfg.autoStartFocus ? "focus" : "idle");
    character().say(breakDoneLine, 5000);
    const secondsLeft = phaseSeconds(cfg.focusMinutes);
    if (cfg.autoStartFocus) {
      set({ status: "focus", secondsLeft, todayFocusSeconds: total });
    } else {
      stopTick();
      set({ status: "paused", secondsLeft, todayFocusSeconds: total });
      resumePhase = "focus";
    }
  };

  function onTick() {
    const { status, secondsLeft, todayFocusSeconds, completedCycles, cfg } = get();
    if ((status !== "focus" && status !== "break") || !cfg) return;
    if (tallyAtDayChange === null && utcDateKey() !== tallyDay) {
      tallyAtDayChange = { focusSeconds: todayFocusSeconds, completedCycles };
    }
    const next = secondsLeft - 1;
    const gain = status === "focus" ? 1 : 0;
    const total = todayFocusSeconds + gain;
    if (next > 0) {
      if (gain === 1 && total % saveEverySeconds === 0) {
        const today = record({ focusSeconds: total, completedCycles });
        set({ secondsLeft: next, todayFocusSeconds: today.focusSeconds, completedCycles: today.completedCycles });
      } else {
        set({ secondsLeft: next, todayFocusSeconds: total });
      }
      return;
    }
    // The phase's last second counts: a phase of m minutes adds exactly m × 60 seconds.
    if (status === "focus") endFocus(cfg, total);
    else endBreak(cfg, total);
  }

  return {
    status: "idle",
    secondsLeft: 0,
    completedCycles: 0,
    targetCycles: 4,
    todayFocusSeconds: 0,
    cfg: null,

    init: async () => {
      const day = utcDateKey();
      // Held only once read: a tally that could not be read must not replace the day's record.
      const stored = await statsFile.open(day);
      tallyDay = day;
      tallyAtDayChange = null;
      if (stored) set({ todayFocusSeconds: stored.focusSeconds, completedCycles: stored.completedCycles });
      watchDay(statsFile.file!, day);
      await unwatchDay;
    },

    start: (cfg) => {
      set({
        cfg,
        status: "focus",
        secondsLeft: phaseSeconds(cfg.focusMinutes),
        targetCycles: cfg.cyclesBeforeLongBreak,
      });
      character().setBase("focus");
      character().say(startLine, 4000);
      startTick();
    },

    pause: () => {
      const { status } = get();
      if (status !== "focus" && status !== "break") return;
      resumePhase = status;
      stopTick();
      set({ status: "paused" });
      character().setBase("idle");
    },

    resume: () => {
      if (get().status !== "paused") return;
      set({ status: resumePhase });
      character().setBase(resumePhase === "focus" ? "focus" : "break");
      startTick();
    },

    stop: () => {
      stopTick();
      const { todayFocusSeconds, completedCycles } = get();
      const today = record({ focusSeconds: todayFocusSeconds, completedCycles });
      set({
        status: "idle",
        secondsLeft: 0,
        todayFocusSeconds: today.focusSeconds,
        completedCycles: today.completedCycles,
      });
      character().setBase("idle");
    },
  };
});
