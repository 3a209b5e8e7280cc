import { settingsStore } from "../foundation";
import { focusTimerStore, type TimerStatus } from "./focusTimerStore";

/** Minutes and seconds, each at least two digits; minutes are not capped (7200 s is 120:00). */
export function formatClock(seconds: number): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${pad(Math.floor(seconds / 60))}:${pad(seconds % 60)}`;
}

const background: Record<TimerStatus, string> = {
  idle: "bg-slate-700/80",
  done: "bg-slate-700/80",
  focus: "bg-rose-500/90",
  break: "bg-emerald-500/90",
  paused: "bg-amber-400/90",
};

const phaseWord: Record<"focus" | "break" | "paused", string> = {
  focus: "집중",
  break: "휴식",
  paused: "일시정지",
};

const button = "hover:opacity-80";
// Pause and resume share one place, so that a second press at the same spot finds the button again:
// the button keeps one width whichever glyph it shows (both are narrower than it), and the phase word
// takes the room of the longest one ("일시정지", see the style sheet), so the pill keeps its width too.
const toggle = `${button} flex w-3 justify-center`;

/**
 * The focus timer's control: the phase, its clock and the day's tally against the run's target, with
 * start, pause, resume and stop.
 */
export function TimerPill() {
  const status = focusTimerStore((s) => s.status);
  const secondsLeft = focusTimerStore((s) => s.secondsLeft);
  const completedCycles = focusTimerStore((s) => s.completedCycles);
  const targetCycles = focusTimerStore((s) => s.targetCycles);
  const timer = () => focusTimerStore.getState();

  const pill = `flex items-center gap-2 rounded-full px-3 py-1.5 text-xs font-medium text-white shadow-lg backdrop-blur ${background[status]}`;

  if (status === "idle" || status === "done") {
    return (
      <div class={pill} data-status={status}>
        <span>🍅</span>
        {/* The settings as they are now: a change made since the last run applies from this start. */}
        <button type="button" class={button} onClick={() => timer().start(settingsStore.getState().settings.pomodoro)}>
          집중 시작
        </button>
      </div>
    );
  }

  return (
    <div class={pill} data-status={status}>
      <span class="tabular-nums">{formatClock(secondsLeft)}</span>
      <span class="opacity-80">
        <span data-phase-room={phaseWord.paused}>{phaseWord[status]}</span> {completedCycles}/{targetCycles}
      </span>
      {status === "paused" ? (
        <button type="button" class={toggle} title="재개" onClick={() => timer().resume()}>
          ▶
        </button>
      ) : (
        <button type="button" class={toggle} title="일시정지" onClick={() => timer().pause()}>
          {/* The character alone, in the page's own face for it (the style sheet's "Tovu Symbols"). */}⏸
        </button>
      )}
      <button type="button" class={button} title="종료" onClick={() => timer().stop()}>
        ✕
      </button>
    </div>
  );
}
