import type { CharacterState } from "../character";
import { createViewStore, notifyUser, persistToFile, type Store } from "../foundation";
import { getCurrentWindow } from "../platform";
import type { Alarm, AlarmFields } from "./alarm";
import { localDateKey, localTimeKey } from "./dayKeys";
import { playChime } from "./playChime";
import { takeStoredAlarms } from "./storedAlarms";

export const alarmsFileName = "alarms.json";
export const alarmsKey = "alarms";
export const alarmNotificationTitle = "Tovu 알람";

export interface AlarmStoreState {
  /** Ascending by `time`; alarms with equal times keep their order. */
  alarms: Alarm[];
  /** False until `init` has read the file; true for the rest of the page's life. */
  loaded: boolean;
  /** Reads the list and follows the file from then on; does nothing once loaded. */
  init(): Promise<void>;
  /** Appends a new armed alarm with a fresh id. */
  add(fields: AlarmFields): Promise<void>;
  /** Sets the given fields (undefined removes one); a changed `time` or `date` re-arms the alarm. */
  update(id: string, fields: Partial<AlarmFields>): Promise<void>;
  remove(id: string): Promise<void>;
  /** Arms or disarms the alarm; its `lastFiredOn` stays. */
  toggle(id: string): Promise<void>;
  /** Fires the alarms due in the current local minute. */
  checkDue(): Promise<void>;
}

export type AlarmStore = Store<AlarmStoreState>;

/** What a firing alarm asks of the character: hold a pose with a line until the user clicks it. */
export interface AlarmCharacter {
  holdReact(state: CharacterState, text: string): void;
}

// This window's character, as the overlay connects it; the settings window's copy fires nothing.
let character: () => AlarmCharacter = () => ({ holdReact: () => {} });

/** Connects the character that firing alarms drive (the overlay's start-up does). */
export function setAlarmCharacter(current: () => AlarmCharacter): void {
  character = current;
}

// Read raw: the store takes the list itself (`takeStoredAlarms`), so that it knows what was left out.
const alarmsFile = persistToFile<unknown>({ fileName: alarmsFileName, key: alarmsKey, take: (stored) => stored });

/**
 * The file held entries that are not alarms: its content is kept beside it before any write of the
 * list drops them, and one line says how many were left out and where the content is.
 */
function keepLeftOut(leftOut: number): Promise<void> {
  return alarmsFile.keepAside(
    leftOut === 1 ? "1 entry is not an alarm and was left out" : `${leftOut} entries are not alarms and were left out`,
  );
}

/** Stable: alarms with equal times keep their order (zero-padded HH:MM sorts as text). */
function sortByTime(alarms: Alarm[]): Alarm[] {
  return [...alarms].sort((a, b) => (a.time < b.time ? -1 : a.time > b.time ? 1 : 0));
}

/** The alarm with the fields laid over it; a field given as undefined is removed. */
function withFields(alarm: Alarm, fields: Partial<AlarmFields>): Alarm {
  const next: Record<string, unknown> = { ...alarm };
  for (const [name, value] of Object.entries(fields)) {
    if (value === undefined) delete next[name];
    else next[name] = value;
  }
  return next as unknown as Alarm;
}

function isDue(alarm: Alarm, time: string, today: string, weekday: number): boolean {
  if (alarm.enabled !== true || alarm.time !== time || alarm.lastFiredOn === today) return false;
  switch (alarm.repeat) {
    case "weekly":
      return Array.isArray(alarm.weekdays) && alarm.weekdays.includes(weekday);
    case "date":
      return alarm.date === today;
    default:
      return true;
  }
}

function showCurrentWindow(): void {
  try {
    void getCurrentWindow()
      .show()
      .catch(() => {});
  } catch {
    // the window stays as it is
  }
}

export const alarmStore: AlarmStore = createViewStore<AlarmStoreState>((set, get) => {
  const change = async (alarms: Alarm[]) => {
    set({ alarms });
    await alarmsFile.write(alarms);
  };

  return {
    alarms: [],
    loaded: false,

    init: async () => {
      if (get().loaded) return;
      // Taken as stored, already in order, without the entries that are not alarms.
      const { alarms, leftOut } = takeStoredAlarms(await alarmsFile.open());
      // Before the list is set: nothing fires or is written until the content is kept.
      if (leftOut > 0) await keepLeftOut(leftOut);
      set({ alarms, loaded: true });
      await alarmsFile.follow((stored) => {
        // A deleted key or a cleared file leaves this window's list as it is.
        if (Array.isArray(stored)) set({ alarms: takeStoredAlarms(stored).alarms });
      });
    },

    add: (fields) => {
      const alarm: Alarm = { ...withFields({ id: crypto.randomUUID() } as Alarm, fields), enabled: true };
      return change(sortByTime([...get().alarms, alarm]));
    },

    update: (id, fields) =>
      change(
        sortByTime(
          get().alarms.map((alarm) => {
            if (alarm.id !== id) return alarm;
            const next = withFields(alarm, fields);
            const rearm =
              ("time" in fields && fields.time !== alarm.time) || ("date" in fields && fields.date !== alarm.date);
            if (!rearm) return next;
            const { lastFiredOn: _forgotten, ...armed } = next;
            return { ...armed, enabled: true };
          }),
        ),
      ),

    remove: (id) => change(get().alarms.filter((alarm) => alarm.id !== id)),

    toggle: (id) =>
      change(get().alarms.map((alarm) => (alarm.id === id ? { ...alarm, enabled: !alarm.enabled } : alarm))),

    checkDue: async () => {
      const now = new Date();
      const time = localTimeKey(now);
      const today = localDateKey(now);
      const weekday = now.getDay();
      const alarms = get().alarms;
      const due = alarms.filter((alarm) => isDue(alarm, time, today, weekday));
      if (due.length === 0) return;

      showCurrentWindow();
      playChime();
      for (const alarm of due) {
        const text = alarm.message ? alarm.message : `${alarm.time} 알람이에요`;
        void notifyUser(alarmNotificationTitle, text);
        character().holdReact("reminder", `⏰ ${text}`);
      }

      // Marked in the same step as the firing, so the next checks of this minute find them fired.
      const fired = new Set(due);
      await change(
        alarms.map((alarm) =>
          fired.has(alarm)
            ? { ...alarm, lastFiredOn: today, enabled: alarm.repeat === "daily" || alarm.repeat === "weekly" }
            : alarm,
        ),
      );
    },
  };
});
