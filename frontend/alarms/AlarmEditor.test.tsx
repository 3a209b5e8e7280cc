import { cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Alarm } from "./alarm";
import { AlarmEditor } from "./AlarmEditor";
import { alarmStore } from "./alarmStore";
import { alarm, local } from "./testSupport";

// A Wednesday: weekday 3.
const today = "2026-03-04";

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(local(today, "10:00"));
  // This page's store was never initialised, so every change stays in memory.
  alarmStore.setState(alarmStore.getInitialState(), true);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function open(existing: Alarm | null = null) {
  const onClose = vi.fn();
  if (existing) alarmStore.setState({ alarms: [existing] });
  render(<AlarmEditor alarm={existing} onClose={onClose} />);
  return onClose;
}

const button = (name: string) => screen.getByRole("button", { name });
const hourList = () => screen.getByLabelText("시") as HTMLSelectElement;
const minuteList = () => screen.getByLabelText("분") as HTMLSelectElement;
const messageField = () => screen.getByPlaceholderText("메시지 (예: 회의 시작)") as HTMLInputElement;
const dateField = () => screen.getByLabelText("날짜") as HTMLInputElement;
const chosenWeekdays = () =>
  ["일", "월", "화", "수", "목", "금", "토"].filter((name) => button(name).getAttribute("aria-pressed") === "true");
const chosenKind = () =>
  ["한 번", "매일", "요일", "날짜"].filter((name) => button(name).getAttribute("aria-pressed") === "true");
const choose = (list: HTMLSelectElement, value: number) => fireEvent.change(list, { target: { value: String(value) } });
const saved = () => alarmStore.getState().alarms;

describe("AlarmEditor opening values", () => {
  it("a new alarm opens at 09:00, once, with today's weekday and date ready", () => {
    open();
    expect(screen.getByRole("heading").textContent).toBe("알람 추가");
    expect(screen.getByText("09:00")).toBeTruthy();
    expect(screen.getByText("오전 9시 0분")).toBeTruthy();
    expect([hourList().value, minuteList().value, messageField().value]).toEqual(["9", "0", ""]);
    expect(hourList().options).toHaveLength(24);
    expect(minuteList().options[59]!.textContent).toBe("59");
    expect(hourList().options[7]!.textContent).toBe("07");
    expect(chosenKind()).toEqual(["한 번"]);
    expect(screen.queryByRole("button", { name: "수" })).toBeNull();
    fireEvent.click(button("요일"));
    expect(chosenWeekdays()).toEqual(["수"]);
    fireEvent.click(button("날짜"));
    expect(dateField().value).toBe(today);
    expect(dateField().min).toBe(today);
  });

  it("an existing alarm opens with its own values", () => {
    open(alarm({ id: "a", time: "07:45", message: "운동", repeat: "weekly", weekdays: [1, 5] }));
    expect(screen.getByRole("heading").textContent).toBe("알람 수정");
    expect([hourList().value, minuteList().value, messageField().value]).toEqual(["7", "45", "운동"]);
    expect(chosenKind()).toEqual(["요일"]);
    expect(chosenWeekdays()).toEqual(["월", "금"]);
    fireEvent.click(button("날짜"));
    expect(dateField().value).toBe(today);
  });

  it("an existing date alarm opens on its date", () => {
    open(alarm({ time: "18:00", repeat: "date", date: "2026-12-24" }));
    expect(chosenKind()).toEqual(["날짜"]);
    expect(dateField().value).toBe("2026-12-24");
  });

  it.each([
    [0, 5, "00:05", "오전 12시 5분"],
    [12, 0, "12:00", "오후 12시 0분"],
    [13, 30, "13:30", "오후 1시 30분"],
    [11, 59, "11:59", "오전 11시 59분"],
    [23, 7, "23:07", "오후 11시 7분"],
  ])("%i:%i is shown as %s, %s", (hour, minute, shown, spoken) => {
    open();
    choose(hourList(), hour);
    choose(minuteList(), minute);
    expect(screen.getByText(shown)).toBeTruthy();
    expect(screen.getByText(spoken)).toBeTruthy();
  });
});

describe("AlarmEditor completeness", () => {
  const saveDisabled = () => (button("저장") as HTMLButtonElement).disabled;

  it("no weekday chosen disables 저장 until the kind no longer needs one", () => {
    open();
    fireEvent.click(button("요일"));
    expect(saveDisabled()).toBe(false);
    fireEvent.click(button("수"));
    expect(saveDisabled()).toBe(true);
    fireEvent.click(button("저장"));
    expect(saved()).toEqual([]);
    fireEvent.click(button("한 번"));
    expect(saveDisabled()).toBe(false);
    fireEvent.click(button("요일"));
    expect(saveDisabled()).toBe(true);
    fireEvent.click(button("매일"));
    expect(saveDisabled()).toBe(false);
  });

  it("a cleared date disables 저장 until the kind no longer needs one", () => {
    open();
    fireEvent.click(button("날짜"));
    fireEvent.input(dateField(), { target: { value: "" } });
    expect(saveDisabled()).toBe(true);
    fireEvent.click(button("매일"));
    expect(saveDisabled()).toBe(false);
  });
});

describe("AlarmEditor save", () => {
  it("saves a new weekly alarm with its days ascending, whatever the order of the clicks", () => {
    const onClose = open();
    fireEvent.click(button("요일"));
    for (const day of ["수", "금", "월", "수"]) fireEvent.click(button(day));
    expect(chosenWeekdays()).toEqual(["월", "수", "금"]);
    choose(hourList(), 6);
    choose(minuteList(), 5);
    fireEvent.input(messageField(), { target: { value: "  스트레칭 " } });
    fireEvent.click(button("저장"));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(saved()).toEqual([
      { id: saved()[0]!.id, time: "06:05", message: "스트레칭", repeat: "weekly", weekdays: [1, 3, 5], enabled: true },
    ]);
  });

  it("a message of spaces saves empty; only the chosen kind's field is saved", () => {
    open();
    fireEvent.input(messageField(), { target: { value: "   \u3000 " } });
    fireEvent.click(button("요일"));
    fireEvent.click(button("날짜"));
    fireEvent.input(dateField(), { target: { value: "2026-03-10" } });
    fireEvent.click(button("저장"));
    const [added] = saved();
    expect(added).toMatchObject({ message: "", repeat: "date", date: "2026-03-10" });
    expect("weekdays" in added!).toBe(false);
  });

  it("saves a date before today as it reached the field", () => {
    open();
    fireEvent.click(button("날짜"));
    fireEvent.input(dateField(), { target: { value: "2020-01-01" } });
    fireEvent.click(button("저장"));
    expect(saved()[0]!.date).toBe("2020-01-01");
  });

  it("an unchanged save keeps enabled and lastFiredOn", () => {
    const existing = alarm({
      id: "a",
      time: "09:00",
      message: "물",
      repeat: "once",
      enabled: false,
      lastFiredOn: "2026-03-04",
    });
    const onClose = open(existing);
    fireEvent.click(button("저장"));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(saved()).toEqual([existing]);
  });

  it("a new time re-arms the edited alarm", () => {
    open(alarm({ id: "a", time: "09:00", repeat: "once", enabled: false, lastFiredOn: "2026-03-04" }));
    choose(minuteList(), 30);
    fireEvent.click(button("저장"));
    expect(saved()).toEqual([alarm({ id: "a", time: "09:30", repeat: "once", enabled: true })]);
  });

  it("a daily alarm switched to 요일 starts with today and saves weekdays without a date", () => {
    open(alarm({ id: "a", time: "09:00", repeat: "daily", lastFiredOn: "2026-03-03" }));
    fireEvent.click(button("요일"));
    expect(chosenWeekdays()).toEqual(["수"]);
    fireEvent.click(button("저장"));
    expect(saved()).toEqual([
      alarm({ id: "a", time: "09:00", repeat: "weekly", weekdays: [3], lastFiredOn: "2026-03-03" }),
    ]);
    expect("date" in saved()[0]!).toBe(false);
  });

  it("closes at once, without waiting for the write", () => {
    const update = vi.fn(() => new Promise<void>(() => {}));
    const onClose = open(alarm({ id: "a", time: "09:00" }));
    alarmStore.setState({ update });
    fireEvent.click(button("저장"));
    expect(update).toHaveBeenCalledWith("a", {
      time: "09:00",
      message: "",
      repeat: "daily",
      weekdays: undefined,
      date: undefined,
    });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["취소", () => button("취소")],
    ["the backdrop", () => screen.getByRole("dialog").parentElement!],
  ])("%s closes without saving", (_name, target) => {
    const existing = alarm({ id: "a", time: "09:00", message: "물" });
    const onClose = open(existing);
    choose(hourList(), 10);
    fireEvent.click(target());
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(saved()).toEqual([existing]);
  });

  it("Escape closes without saving, wherever the focus is in the card", () => {
    const existing = alarm({ id: "a", time: "09:00", message: "물" });
    const onClose = open(existing);
    choose(hourList(), 10);
    messageField().focus();
    fireEvent.keyDown(messageField(), { key: "Enter" });
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(messageField(), { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(saved()).toEqual([existing]);
  });

  it("a click inside the card does not close it", () => {
    const onClose = open();
    fireEvent.click(screen.getByRole("dialog"));
    fireEvent.click(screen.getByText("오전 9시 0분"));
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe("AlarmEditor keyboard focus", () => {
  function openFrom() {
    const opener = document.createElement("button");
    opener.textContent = "＋ 알람 추가";
    document.body.append(opener);
    opener.focus();
    const onClose = vi.fn();
    const view = render(<AlarmEditor alarm={null} onClose={onClose} />);
    return { opener, view, onClose };
  }

  it("takes the focus when it opens and gives it back when it closes", () => {
    const { opener, view } = openFrom();
    expect(document.activeElement).toBe(screen.getByRole("dialog"));
    view.unmount();
    expect(document.activeElement).toBe(opener);
    opener.remove();
  });

  it("Tab and Shift+Tab go round the card's controls without leaving it", () => {
    const { opener } = openFrom();
    const dialog = screen.getByRole("dialog");
    // From the card itself, Shift+Tab goes to its last control, 저장.
    fireEvent.keyDown(dialog, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(button("저장"));
    fireEvent.keyDown(button("저장"), { key: "Tab" });
    expect(document.activeElement).toBe(hourList());
    fireEvent.keyDown(hourList(), { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(button("저장"));
    // Focus that got outside comes back in at the next Tab.
    opener.focus();
    fireEvent.keyDown(opener, { key: "Tab" });
    expect(document.activeElement).toBe(hourList());
    opener.remove();
  });
});
