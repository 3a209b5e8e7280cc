import { act, cleanup, render } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Alarm } from "../alarms";
import { createMemoryShell, openWindow } from "../platform/testing";

/** An observer the test moves: `reach()` tells the newest one that the list's end came into view. */
function stubObserver() {
  const made: { callback: IntersectionObserverCallback; observed: Element[]; live: boolean }[] = [];
  vi.stubGlobal(
    "IntersectionObserver",
    class {
      private entry: (typeof made)[number];
      constructor(callback: IntersectionObserverCallback) {
        this.entry = { callback, observed: [], live: true };
        made.push(this.entry);
      }
      observe(element: Element) {
        this.entry.observed.push(element);
      }
      disconnect() {
        this.entry.live = false;
      }
    },
  );
  return {
    live: () => made.filter((m) => m.live),
    reach() {
      const [newest] = made.filter((m) => m.live).slice(-1);
      if (!newest) throw new Error("nothing watches the end of the list");
      const entries = newest.observed.map((target) => ({ target, isIntersecting: true }));
      act(() => newest.callback(entries as unknown as IntersectionObserverEntry[], {} as IntersectionObserver));
    },
  };
}

const alarm = (i: number): Alarm => ({
  id: `a${i}`,
  time: `${String(Math.floor(i / 60) % 24).padStart(2, "0")}:${String(i % 60).padStart(2, "0")}`,
  message: `알람 ${i}`,
  repeat: "daily",
  enabled: true,
});

async function show(count: number) {
  const shell = createMemoryShell({ autoSaveMs: null });
  const page = await openWindow(shell, "settings", async () => {
    const [{ AlarmsSection, rowsPerBatch }, { alarmStore }] = await Promise.all([
      import("./AlarmsSection"),
      import("../alarms"),
    ]);
    return { AlarmsSection, rowsPerBatch, alarmStore };
  });
  page.alarmStore.setState({ alarms: Array.from({ length: count }, (_, i) => alarm(i)) });
  const screen = render(<page.AlarmsSection onAdd={() => {}} onEdit={() => {}} />);
  const rows = () => [...screen.container.querySelectorAll("li:not([data-part])")].map((li) => li.textContent);
  return { ...page, screen, rows };
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("AlarmsSection with a long list", () => {
  it("draws a batch of rows, and the next each time the list's end comes into view, in store order", async () => {
    const observer = stubObserver();
    const { rows, rowsPerBatch } = await show(1000);
    expect(rows()).toHaveLength(rowsPerBatch);
    expect(rows()[0]).toContain("알람 0");
    observer.reach();
    expect(rows()).toHaveLength(2 * rowsPerBatch);
    while (observer.live().length > 0) observer.reach();
    expect(rows()).toHaveLength(1000);
    expect(rows().at(-1)).toContain("알람 999");
    expect(rows().every((text, i) => text?.includes(`알람 ${i}`))).toBe(true);
  });

  it("a list that fits in one batch is drawn whole and watches nothing", async () => {
    const observer = stubObserver();
    const { rows } = await show(3);
    expect(rows()).toHaveLength(3);
    expect(observer.live()).toHaveLength(0);
  });
});
