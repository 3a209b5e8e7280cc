import { deepMerge, isRecord } from "./deepMerge";
import { defaultSettings, type SettingsRecord } from "./settingsRecord";

type Check = (value: unknown) => boolean;

const text: Check = (value) => typeof value === "string";
const flag: Check = (value) => typeof value === "boolean";
const number: Check = (value) => typeof value === "number" && Number.isFinite(value);
const within =
  (min: number, max: number): Check =>
  (value) =>
    typeof value === "number" && Number.isFinite(value) && value >= min && value <= max;
const wholeWithin =
  (min: number, max: number): Check =>
  (value) =>
    Number.isInteger(value) && (value as number) >= min && (value as number) <= max;

/** Physical pixels, as a window position takes them; negative means not placed. */
const coordinate = wholeWithin(-(2 ** 31), 2 ** 31 - 1);

/** What each field of the record must hold; a group's checks are its fields'. */
const checks: { [K in keyof SettingsRecord]: SettingsRecord[K] extends object ? Record<string, Check> : Check } = {
  version: text,
  characterId: text,
  characterName: text,
  pinnedMessage: text,
  showPinnedMessage: flag,
  overlay: {
    x: coordinate,
    y: coordinate,
    // The Character tab's slider. The one bound on a number: a character many times her size would
    // ask for pictures larger than any screen. Both windows read through here, so the settings window
    // shows the scale the overlay draws.
    scale: within(0.6, 1.15),
    alwaysOnTop: flag,
    clickThrough: flag,
    showSpeechBubble: flag,
  },
  // Lengths and the set count are taken as stored, whatever their sign or size: the Focus Timer tab
  // writes any number typed, beyond its steppers too, and the timer runs what the tab shows (a
  // length of 0 or less ends its phase at the first tick).
  pomodoro: {
    focusMinutes: number,
    breakMinutes: number,
    longBreakMinutes: number,
    cyclesBeforeLongBreak: number,
    autoStartBreak: flag,
    autoStartFocus: flag,
  },
  ai: { provider: text, enableChatHistory: flag },
  privacy: { storeChatHistory: flag, storeUsageStats: flag, allowSystemActivityDetection: flag },
};

/**
 * The settings record as read from settings.json: the stored record laid over the defaults, and then
 * every field of the wrong kind back at its default (`"focusMinutes": "25"`, `"alwaysOnTop": 0`), as
 * is a scale off the slider or a position that is no whole pixel, while the other fields keep their
 * stored values and fields this record does not define stay as they are. The file is the user's and
 * may have been edited or damaged.
 */
export function takeStoredSettings(stored: unknown): SettingsRecord {
  if (stored === undefined || stored === null) return defaultSettings;
  const merged = deepMerge(defaultSettings, stored) as unknown as Record<string, unknown>;
  const defaults = defaultSettings as unknown as Record<string, unknown>;
  const taken: Record<string, unknown> = { ...merged };
  for (const [name, check] of Object.entries(checks)) {
    if (typeof check === "function") {
      if (!check(taken[name])) taken[name] = defaults[name];
      continue;
    }
    const group = taken[name];
    const groupDefaults = defaults[name] as Record<string, unknown>;
    // A group that is not a record already reads as the default group (the merge keeps it).
    if (!isRecord(group)) continue;
    const fields: Record<string, unknown> = { ...group };
    for (const [field, fieldCheck] of Object.entries(check)) {
      if (!fieldCheck(fields[field])) fields[field] = groupDefaults[field];
    }
    taken[name] = fields;
  }
  return taken as unknown as SettingsRecord;
}
