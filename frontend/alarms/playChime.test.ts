import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { playChime } from "./playChime";
import { installFakeAudio } from "./testSupport";

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("playChime", () => {
  it("schedules four sine tones with their gain ramps from the context's current time", () => {
    const contexts = installFakeAudio();
    playChime();
    expect(contexts).toHaveLength(1);
    const [context] = contexts;
    expect(context!.resumed).toBe(1);
    const base = context!.currentTime;
    const tones = context!.oscillators.map((oscillator, i) => ({
      type: oscillator.type,
      frequency: oscillator.frequency.value,
      start: oscillator.startedAt! - base,
      stop: oscillator.stoppedAt! - base,
      throughGain: oscillator.target === context!.gains[i],
      gainToOutput: context!.gains[i]!.target === context!.destination,
      ramps: context!.gains[i]!.gain.events.map((e) => [
        e.kind,
        e.value,
        +(e.time - base - (oscillator.startedAt! - base)).toFixed(6),
      ]),
    }));
    const ramps = [
      ["set", 0.0001, 0],
      ["exponential", 0.22, 0.02],
      ["exponential", 0.0001, 0.45],
    ];
    const tone = (start: number, frequency: number) => ({
      type: "sine",
      frequency,
      start: expect.closeTo(start, 9),
      stop: expect.closeTo(start + 0.5, 9),
      throughGain: true,
      gainToOutput: true,
      ramps,
    });
    expect(tones).toEqual([tone(0, 880), tone(0.4, 1174.66), tone(0.8, 880), tone(1.2, 1174.66)]);
  });

  it("closes a context that never started 2500 ms after the call", () => {
    const contexts = installFakeAudio();
    playChime();
    vi.advanceTimersByTime(2499);
    expect(contexts[0]!.closed).toBe(0);
    vi.advanceTimersByTime(1);
    expect(contexts[0]!.closed).toBe(1);
    vi.advanceTimersByTime(20000);
    expect(contexts[0]!.closed).toBe(1);
  });

  it("closes a playing context 800 ms after its last tone ended, however late it started", () => {
    const contexts = installFakeAudio();
    playChime();
    const context = contexts[0]!;
    // The output took 1.5 s to start: the last tone ends 3.2 s after the call.
    vi.advanceTimersByTime(1500);
    context.state = "running";
    vi.advanceTimersByTime(1700);
    expect(context.closed).toBe(0);
    const last = context.oscillators[3]!;
    expect(context.oscillators.slice(0, 3).every((o) => o.onended === null)).toBe(true);
    last.onended!();
    vi.advanceTimersByTime(799);
    expect(context.closed).toBe(0);
    vi.advanceTimersByTime(1);
    expect(context.closed).toBe(1);
  });

  it("closes a playing context whose last tone never ends 10 s after the call", () => {
    const contexts = installFakeAudio();
    playChime();
    contexts[0]!.state = "running";
    vi.advanceTimersByTime(9999);
    expect(contexts[0]!.closed).toBe(0);
    vi.advanceTimersByTime(1);
    expect(contexts[0]!.closed).toBe(1);
  });

  it.each([
    ["no audio context at all", null],
    ["a context that cannot be made", { construct: true }],
    ["a refused resume", { resume: true }],
    ["tones that cannot be scheduled", { createOscillator: true }],
    ["a failing close", { close: true }],
  ] as const)("swallows %s", async (_name, faults) => {
    vi.useRealTimers();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const contexts = faults ? installFakeAudio(faults) : (vi.stubGlobal("AudioContext", undefined), []);
    const unhandled = vi.fn();
    process.on("unhandledRejection", unhandled);
    try {
      expect(() => playChime()).not.toThrow();
      vi.advanceTimersByTime(2500);
      // Rejections are reported once the microtasks have run out.
      await new Promise((resolve) => setImmediate(resolve));
    } finally {
      process.off("unhandledRejection", unhandled);
    }
    expect(unhandled).not.toHaveBeenCalled();
    // A context that was made is closed even when its tones could not be scheduled.
    for (const context of contexts) expect(context.closed).toBe(1);
  });
});
