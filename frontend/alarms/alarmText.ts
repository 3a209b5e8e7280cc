import type { Alarm } from "./alarm";
import { localDateKey } from "./dayKeys";

export { pad2 } from "./dayKeys";

/** Short weekday names, indexed by the weekday number (0 = Sunday). */
export const weekdayNames: readonly string[] = ["일", "월", "화", "수", "목", "금", "토"];

/** Today's local date, YYYY-MM-DD. */
export function todayLocalDate(): string {
  return localDateKey(new Date());
}

/** The alarm's repetition in words, as the alarm list shows it. */
export function describeRepeat(alarm: Pick<Alarm, "repeat" | "weekdays" | "date">): string {
  switch (alarm.repeat) {
    case "daily":
      return "매일";
    case "weekly": {
      const days = [...new Set(alarm.weekdays ?? [])].sort((a, b) => a - b);
      if (days.length === 7) return "매일";
      if (days.length === 0) return "매주";
      return `매주 ${days.map((day) => weekdayNames[day]).join("·")}`;
    }
    case "date": {
      if (!alarm.date) return "날짜 지정";
      const [, month, day] = alarm.date.split("-");
      return `${Number(month)}월 ${Number(day)}일`;
    }
    default:
      return "한 번";
  }
}
