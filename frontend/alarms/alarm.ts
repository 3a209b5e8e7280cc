/** How an alarm repeats. */
export type RepeatKind = "once" | "daily" | "weekly" | "date";

/** One alarm, as kept in the store and in alarms.json. */
export interface Alarm {
  /** A random UUID made when the alarm is added. */
  id: string;
  /** Local 24-hour time, HH:MM zero-padded; the list's sort key. */
  time: string;
  /** Trimmed; may be empty, then the alarm speaks its time. */
  message: string;
  repeat: RepeatKind;
  /** The days of a "weekly" alarm, 0 = Sunday, ascending; absent for the other kinds. */
  weekdays?: number[];
  /** The local date (YYYY-MM-DD) of a "date" alarm; absent for the other kinds. */
  date?: string;
  enabled: boolean;
  /** The local date of the last firing; absent until the first and after a change of `time` or `date`. */
  lastFiredOn?: string;
}

/** What the editor hands to `add` and `update`: a field given as undefined is removed by `update`. */
export interface AlarmFields {
  time: string;
  message: string;
  repeat: RepeatKind;
  weekdays?: number[] | undefined;
  date?: string | undefined;
}
