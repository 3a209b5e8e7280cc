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

describe("playChime when the output skips ahead", () => {
  let wall = 0;
  beforeEach(() => {
    wall = 1000;
    vi.spyOn(performance, "now").mockImplementation(() => wall);
  });
  afterEach(() => {
    vi.restoreAllMocks();
  });

  type Context = ReturnType<typeof installFakeAudio>[number];
  /** Lets `ms` of wall time pass in 50 ms looks, the context's clock keeping pace and running. */
  const play = (context: Context, ms: number) => {
    context.state = "running";
    for (let passed = 0; passed < ms; passed += 50) {
      wall += 50;
      context.currentTime += 0.05;
      vi.advanceTimersByTime(50);
    }
  };
  /** One look at which the context's clock has run `seconds` further than 50 ms. */
  const leap = (context: Context, seconds: number) => {
    wall += 50;
    context.currentTime += seconds;
    vi.advanceTimersByTime(50);
  };
  const starts = (context: Context) => context.oscillators.map((o) => +o.startedAt!.toFixed(6));

  it("plays the chime again from the new time when a leap swallowed tones, and closes after the replay", () => {
    const contexts = installFakeAudio();
    playChime();
    const context = contexts[0]!;
    // Started at 3.5; the clock stalls 250 ms in and leaps over the second and third tones, over two
    // looks. The chime is played again once the clock keeps pace.
    play(context, 250);
    leap(context, 0.5);
    leap(context, 0.3);
    expect(context.oscillators).toHaveLength(4);
    expect(context.gains.map((g) => g.target)).toEqual([null, null, null, null]);
    play(context, 50);
    expect(starts(context)).toEqual([3.5, 3.9, 4.3, 4.7, 4.65, 5.05, 5.45, 5.85]);
    expect(context.gains.slice(4).every((g) => g.target === context.destination)).toBe(true);
    // The first chime's last tone ending does not close the replay.
    context.oscillators[3]!.onended!();
    vi.advanceTimersByTime(2000);
    expect(context.closed).toBe(0);
    context.oscillators[7]!.onended!();
    vi.advanceTimersByTime(799);
    expect(context.closed).toBe(0);
    vi.advanceTimersByTime(1);
    expect(context.closed).toBe(1);
  });

  it.each([
    ["a stutter shorter than a leap", 100, 0.06],
    ["a leap after the last tone has faded", 1700, 0.8],
  ])("keeps the chime for %s", (_name, before, seconds) => {
    const contexts = installFakeAudio();
    playChime();
    const context = contexts[0]!;
    play(context, before);
    leap(context, seconds);
    play(context, 500);
    expect(starts(context)).toEqual([3.5, 3.9, 4.3, 4.7]);
  });

  it("sees a stall made up in small steps as a leap", () => {
    const contexts = installFakeAudio();
    playChime();
    const context = contexts[0]!;
    play(context, 100);
    // 300 ms without the clock moving, then caught up 60 ms at a time.
    for (let i = 0; i < 6; i++) leap(context, 0);
    for (let i = 0; i < 5; i++) leap(context, 0.05 + 0.06);
    play(context, 100);
    expect(context.oscillators).toHaveLength(8);
  });

  it("plays it again soon when the clock does not settle after the leap", () => {
    const contexts = installFakeAudio();
    playChime();
    const context = contexts[0]!;
    play(context, 100);
    leap(context, 0.5);
    for (let i = 0; i < 4; i++) leap(context, 0.05 + 0.07);
    expect(context.oscillators).toHaveLength(4);
    leap(context, 0.05 + 0.07);
    expect(context.oscillators).toHaveLength(8);
  });

  it("plays it again at most twice", () => {
    const contexts = installFakeAudio();
    playChime();
    const context = contexts[0]!;
    for (let i = 0; i < 4; i++) {
      play(context, 100);
      leap(context, 0.5);
    }
    expect(context.oscillators).toHaveLength(12);
  });
});
