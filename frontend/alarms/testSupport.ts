// Test support for the alarm module: a page per window of a memory shell, a fake Web Audio context
// and a fixed local time zone.
import { afterAll, vi } from "vitest";
import type { Alarm } from "./alarm";
import { openWindow, type MemoryShell } from "../platform/testing";

// Seoul is ahead of UTC, so a local 08:00 falls on the previous UTC day: a key taken from the UTC
// clock instead of the local one shows up as a wrong date.
const previousZone = process.env.TZ;
process.env.TZ = "Asia/Seoul";
afterAll(() => {
  if (previousZone === undefined) delete process.env.TZ;
  else process.env.TZ = previousZone;
});

/** A fresh page in window `label`: its own alarm store, character store and writing flag. */
export async function loadAlarmPage(shell: MemoryShell, label: string) {
  return openWindow(shell, label, async () => {
    const [{ alarmStore, setAlarmCharacter }, { characterStore }] = await Promise.all([
      import("./alarmStore"),
      import("../character"),
    ]);
    // Connected as the overlay connects it.
    setAlarmCharacter(() => characterStore.getState());
    return { alarmStore, characterStore };
  });
}

/** Local wall-clock time in the zone above: 2026-03-02 is a Monday. */
export function local(date: string, time: string): Date {
  const [year, month, day] = date.split("-").map(Number) as [number, number, number];
  const [hours, minutes, seconds = 0] = time.split(":").map(Number) as [number, number, number?];
  return new Date(year, month - 1, day, hours, minutes, seconds);
}

export function alarm(fields: Partial<Alarm> & Pick<Alarm, "time">): Alarm {
  return { id: `id-${fields.time}-${fields.message ?? ""}`, message: "", repeat: "daily", enabled: true, ...fields };
}

interface ScheduledRamp {
  kind: "set" | "exponential";
  value: number;
  time: number;
}

export class FakeParam {
  value = 0;
  readonly events: ScheduledRamp[] = [];
  setValueAtTime(value: number, time: number) {
    this.events.push({ kind: "set", value, time });
    return this;
  }
  exponentialRampToValueAtTime(value: number, time: number) {
    this.events.push({ kind: "exponential", value, time });
    return this;
  }
}

export class FakeGain {
  readonly gain = new FakeParam();
  target: unknown = null;
  connect(target: unknown) {
    this.target = target;
    return target;
  }
  disconnect() {
    this.target = null;
  }
}

export class FakeOscillator {
  type = "square";
  readonly frequency = new FakeParam();
  target: unknown = null;
  startedAt: number | null = null;
  stoppedAt: number | null = null;
  onended: (() => void) | null = null;
  connect(target: unknown) {
    this.target = target;
    return target;
  }
  start(time: number) {
    this.startedAt = time;
  }
  stop(time: number) {
    this.stoppedAt = time;
  }
}

/** What a test makes the fake context do wrong. */
export interface AudioFaults {
  construct?: boolean;
  createOscillator?: boolean;
  resume?: boolean;
  close?: boolean;
}

/** Installs a fake `AudioContext`; returns the contexts made, in order. */
export function installFakeAudio(faults: AudioFaults = {}) {
  const contexts: FakeAudioContext[] = [];
  class FakeAudioContext {
    currentTime = 3.5;
    state: "suspended" | "running" | "closed" = "suspended";
    readonly destination = { name: "destination" };
    readonly oscillators: FakeOscillator[] = [];
    readonly gains: FakeGain[] = [];
    resumed = 0;
    closed = 0;
    constructor() {
      if (faults.construct) throw new Error("no audio device");
      contexts.push(this);
    }
    resume() {
      this.resumed++;
      return faults.resume ? Promise.reject(new Error("not allowed")) : Promise.resolve();
    }
    close() {
      this.closed++;
      return faults.close ? Promise.reject(new Error("already closed")) : Promise.resolve();
    }
    createOscillator() {
      if (faults.createOscillator) throw new Error("out of voices");
      const oscillator = new FakeOscillator();
      this.oscillators.push(oscillator);
      return oscillator;
    }
    createGain() {
      const gain = new FakeGain();
      this.gains.push(gain);
      return gain;
    }
  }
  vi.stubGlobal("AudioContext", FakeAudioContext);
  return contexts;
}
