import { isRecord } from "../foundation";
import type { Alarm } from "./alarm";

/** The alarm list as alarms.json holds it, with how many of its entries were not alarms. */
export interface StoredAlarms {
  alarms: Alarm[];
  /** Entries left out; a value that is no list at all counts as one. */
  leftOut: number;
}

const timeForm = /^([01]\d|2[0-3]):[0-5]\d$/;
const dateForm = /^\d{4}-\d{2}-\d{2}$/;

const absent = (value: unknown) => value === undefined || value === null;
const optionalText = (value: unknown) => absent(value) || typeof value === "string";
const isWeekday = (day: unknown) => Number.isInteger(day) && (day as number) >= 0 && (day as number) <= 6;

/**
 * Whether a stored entry is an alarm: a record with an id, an HH:MM time and an on/off switch, and
 * the other fields, where present, of their own kinds (text, a list of weekdays 0 to 6, YYYY-MM-DD
 * dates). A missing message or repetition is one the list and the due check read as empty and
 * "once"; a stored null counts as absent.
 */
export function isStoredAlarm(value: unknown): value is Alarm {
  if (!isRecord(value)) return false;
  return (
    typeof value.id === "string" &&
    typeof value.time === "string" &&
    timeForm.test(value.time) &&
    typeof value.enabled === "boolean" &&
    optionalText(value.message) &&
    optionalText(value.repeat) &&
    (absent(value.weekdays) || (Array.isArray(value.weekdays) && value.weekdays.every(isWeekday))) &&
    (absent(value.date) || (typeof value.date === "string" && dateForm.test(value.date))) &&
    optionalText(value.lastFiredOn)
  );
}

/**
 * The list under "alarms". The file is the user's and may have been edited or damaged: an entry
 * that is not an alarm, or a second entry with an id already taken (the id names the alarm for
 * `toggle`, `update` and `remove`), is left out, never repaired; the alarms are kept as stored, in
 * their stored order. A missing key or null is no alarms; any other value that is not a list is
 * left out whole.
 */
export function takeStoredAlarms(stored: unknown): StoredAlarms {
  if (absent(stored)) return { alarms: [], leftOut: 0 };
  if (!Array.isArray(stored)) return { alarms: [], leftOut: 1 };
  const seen = new Set<string>();
  const alarms: Alarm[] = [];
  for (const value of stored) {
    if (!isStoredAlarm(value) || seen.has(value.id)) continue;
    seen.add(value.id);
    alarms.push(value);
  }
  return { alarms, leftOut: stored.length - alarms.length };
}
