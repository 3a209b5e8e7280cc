import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AlarmStore } from "../alarms";
import { createCharacterStore } from "../character";
import { createViewStore } from "../foundation";
import { startAlarmPoll, startBlinkLoop, startSleepCheck } from "./clocks";

beforeEach(() => {
  vi.useFakeTimers({ now: new Date("2026-03-02T01:00:00Z") });
});
afterEach(() => {
  vi.useRealTimers();
});

const seconds = (n: number) => vi.advanceTimersByTime(n * 1000);

describe("sleep check", () => {
  it("puts an idle character to sleep at the first check after 300 s without activity", () => {
    const character = createCharacterStore();
    startSleepCheck(character);
    seconds(300);
    expect(character.getState().base).toBe("idle");
    seconds(10);
    expect(character.getState().base).toBe("sleepy");
  });

  it("counts from the last activity, and a timed reaction does not keep the character awake", () => {
    const character = createCharacterStore();
    startSleepCheck(character);
    seconds(200);
    character.getState().touch();
    seconds(300);
    expect(character.getState().base).toBe("idle");
    character.getState().react("click_react", 20_000);
    seconds(10);
    expect(character.getState().base).toBe("sleepy");
  });

  it.each(["focus", "break", "thinking"] as const)("never with the base %s", (base) => {
    const character = createCharacterStore();
    character.getState().setBase(base);
    startSleepCheck(character);
    seconds(3600);
    expect(character.getState().base).toBe(base);
  });

  it("stops with its stop", () => {
    const character = createCharacterStore();
    startSleepCheck(character)();
    seconds(600);
    expect(character.getState().base).toBe("idle");
  });
});

describe("blink loop", () => {
  it("waits 5 to 10 s each time and blinks an idle character for 220 ms", () => {
    const character = createCharacterStore();
    const draws = [0, 0.999, 0.5];
    startBlinkLoop(character, () => draws.shift() ?? 0);
    vi.advanceTimersByTime(4999);
    expect(character.getState().current()).toBe("idle");
    vi.advanceTimersByTime(1);
    expect(character.getState().current()).toBe("blink");
    expect(character.getState().bubble).toBeNull();
    vi.advanceTimersByTime(220);
    expect(character.getState().current()).toBe("idle");
    // The second wait is 9,995 ms from the first blink.
    vi.advanceTimersByTime(9995 - 221);
    expect(character.getState().current()).toBe("idle");
    vi.advanceTimersByTime(1);
    expect(character.getState().current()).toBe("blink");
  });

  it("does not blink over a reaction and still schedules the next one", () => {
    const character = createCharacterStore();
    startBlinkLoop(character, () => 0);
    character.getState().react("click_react", 6000);
    seconds(5);
    expect(character.getState().current()).toBe("click_react");
    seconds(1);
    expect(character.getState().current()).toBe("idle");
    seconds(4);
    expect(character.getState().current()).toBe("blink");
  });

  it("does not blink a character standing in another state", () => {
    const character = createCharacterStore();
    character.getState().setBase("focus");
    const react = vi.spyOn(character.getState(), "react");
    startBlinkLoop(character, () => 0);
    seconds(60);
    expect(react).not.toHaveBeenCalled();
  });

  it("stops with its stop", () => {
    const character = createCharacterStore();
    startBlinkLoop(character, () => 0)();
    seconds(60);
    expect(character.getState().current()).toBe("idle");
  });
});

describe("alarm poll", () => {
  it("checks every 5 s without waiting, whatever the check's outcome", () => {
    const checkDue = vi.fn(() => Promise.reject(new Error("alarms.json unreadable")));
    const alarms = createViewStore(() => ({ checkDue })) as unknown as AlarmStore;
    const stop = startAlarmPoll(alarms);
    seconds(4.999);
    expect(checkDue).not.toHaveBeenCalled();
    seconds(20);
    expect(checkDue).toHaveBeenCalledTimes(4);
    stop();
    seconds(20);
    expect(checkDue).toHaveBeenCalledTimes(4);
  });
});
