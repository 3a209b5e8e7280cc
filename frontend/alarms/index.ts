// Alarms: the store that keeps and fires them, the chime, and the editor with its text helpers.
export type { Alarm, AlarmFields, RepeatKind } from "./alarm";
export { localDateKey, localTimeKey } from "./dayKeys";
export { playChime } from "./playChime";
export {
  alarmNotificationTitle,
  alarmsFileName,
  alarmsKey,
  alarmStore,
  setAlarmCharacter,
  type AlarmCharacter,
  type AlarmStore,
  type AlarmStoreState,
} from "./alarmStore";
export { describeRepeat, pad2, todayLocalDate, weekdayNames } from "./alarmText";
export { AlarmEditor, spokenTime, type AlarmEditorProps } from "./AlarmEditor";
