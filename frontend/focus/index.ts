export {
  currentResumePhase,
  focusTimerStore,
  saveDailyStats,
  setFocusCharacter,
  statsFileName,
  utcDateKey,
  type DailyStats,
  type FocusCharacter,
  type FocusTimerState,
  type FocusTimerStore,
  type TimerStatus,
} from "./focusTimerStore";
export { formatClock, TimerPill } from "./TimerPill";
