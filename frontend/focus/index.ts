export {
  currentResumePhase,
  focusTimerStore,
  saveDailyStats,
  statsFileName,
  utcDateKey,
  type DailyStats,
  type FocusTimerState,
  type FocusTimerStore,
  type TimerStatus,
} from "./focusTimerStore";
export { formatClock, TimerPill } from "./TimerPill";
