import { afterEach, describe, expect, it, vi } from "vitest";
import type { Alarm } from "./alarm";
import { describeRepeat, pad2, todayLocalDate, weekdayNames } from "./alarmText";
import { localDateKey, localTimeKey } from "./dayKeys";
import { local } from "./testSupport";

afterEach(() => {
  vi.useRealTimers();
});

describe("describeRepeat", () => {
  it.each<[Pick<Alarm, "repeat" | "weekdays" | "date">, string]>([
    [{ repeat: "daily" }, "매일"],
    [{ repeat: "once" }, "한 번"],
    [{ repeat: "sometimes" as Alarm["repeat"] }, "한 번"],
    [{ repeat: "weekly", weekdays: [0, 1, 2, 3, 4, 5, 6] }, "매일"],
    [{ repeat: "weekly", weekdays: [6, 0, 5, 1, 4, 2, 3] }, "매일"],
    [{ repeat: "weekly", weekdays: [3, 1] }, "매주 월·수"],
    [{ repeat: "weekly", weekdays: [0, 6] }, "매주 일·토"],
    [{ repeat: "weekly", weekdays: [] }, "매주"],
    [{ repeat: "weekly" }, "매주"],
    [{ repeat: "date", date: "2025-03-07" }, "3월 7일"],
    [{ repeat: "date", date: "2026-12-25" }, "12월 25일"],
    [{ repeat: "date" }, "날짜 지정"],
    [{ repeat: "date", date: "" }, "날짜 지정"],
  ])("%j gives %s", (alarm, text) => {
    expect(describeRepeat(alarm)).toBe(text);
  });
});

describe("text helpers and day keys", () => {
  it.each([
    [0, "00"],
    [7, "07"],
    [12, "12"],
    [123, "123"],
  ])("pad2(%i) is %s", (value, text) => {
    expect(pad2(value)).toBe(text);
  });

  it("names the weekdays from Sunday", () => {
    expect(weekdayNames).toEqual(["일", "월", "화", "수", "목", "금", "토"]);
  });

  it.each([
    // Seoul is UTC+9: these local instants fall on another UTC day.
    ["2026-03-02", "08:00", "2026-03-02", "08:00"],
    ["2026-01-01", "00:05", "2026-01-01", "00:05"],
    ["2025-12-31", "23:59", "2025-12-31", "23:59"],
  ])("local %s %s keys as %s and %s", (date, time, dateKey, timeKey) => {
    const instant = local(date, time);
    expect([localDateKey(instant), localTimeKey(instant)]).toEqual([dateKey, timeKey]);
  });

  it("keys a year below 1000 with four digits", () => {
    expect(localDateKey(new Date(987, 0, 5, 9, 3))).toBe("0987-01-05");
  });

  it("todayLocalDate is the local date now", () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(local("2026-03-01", "07:30"));
    expect(todayLocalDate()).toBe("2026-03-01");
  });
});
