export {
  currentResumePhase,
  dayKey,
  focusTimerStore,
  saveDailyStats,
  setFocusCharacter,
  statsFileName,
  type DailyStats,
  type FocusCharacter,
  type FocusTimerState,
  type FocusTimerStore,
  type TimerStatus,
} from "./focusTimerStore";
export { formatClock, TimerPill } from "./TimerPill";
