import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultSettings, settingsStore } from "../foundation";
import { createMemoryShell, setTransport } from "../platform/testing";
import { focusTimerStore } from "./focusTimerStore";
import { formatClock, TimerPill } from "./TimerPill";

const timer = () => focusTimerStore.getState();

beforeAll(() => {
  setTransport(createMemoryShell().transport("main"));
});
beforeEach(() => {
  vi.useFakeTimers({ now: new Date("2026-03-02T01:00:00Z") });
});
afterEach(() => {
  cleanup();
  timer().stop();
  focusTimerStore.setState(focusTimerStore.getInitialState(), true);
  settingsStore.setState({ settings: defaultSettings });
  vi.useRealTimers();
});

function showPill() {
  const { container } = render(<TimerPill />);
  return () => container.firstElementChild as HTMLElement;
}

const seconds = (n: number) =>
  act(() => {
    vi.advanceTimersByTime(n * 1000);
  });
const press = (button: HTMLElement) =>
  act(() => {
    fireEvent.click(button);
  });

describe("formatClock", () => {
  it.each([
    [1500, "25:00"],
    [65, "01:05"],
    [1, "00:01"],
    [0, "00:00"],
    [6000, "100:00"],
    [7200, "120:00"],
    [5999, "99:59"],
  ])("%i seconds read %s", (n, text) => {
    expect(formatClock(n)).toBe(text);
  });
});

describe("TimerPill", () => {
  it.each([
    ["idle", "bg-slate-700/80"],
    ["done", "bg-slate-700/80"],
  ] as const)("%s shows the tomato and the start button on slate", (status, bg) => {
    focusTimerStore.setState({ status, secondsLeft: 0 });
    const pill = showPill();
    expect(pill().className).toContain(bg);
    expect(pill().textContent).toBe("🍅집중 시작");
    expect(screen.getByRole("button", { name: "집중 시작" }).title).toBe("");
    expect(screen.queryByTitle("종료")).toBeNull();
  });

  it.each([
    ["focus", "bg-rose-500/90", "집중 2/4", "일시정지"],
    ["break", "bg-emerald-500/90", "휴식 2/4", "일시정지"],
    ["paused", "bg-amber-400/90", "일시정지 2/4", "재개"],
  ] as const)("%s shows clock, label, %s and stop", (status, bg, label, toggle) => {
    focusTimerStore.setState({ status, secondsLeft: 754, completedCycles: 2, targetCycles: 4 });
    const pill = showPill();
    expect(pill().className).toContain(bg);
    const [clock, labelSpan, ...buttons] = Array.from(pill().children) as HTMLElement[];
    expect(clock!.textContent).toBe("12:34");
    expect(clock!.className).toContain("tabular-nums");
    expect(labelSpan!.textContent).toBe(label);
    expect(labelSpan!.className).toContain("opacity-80");
    // The glyphs are the buttons' whole text: the pause sign is U+23F8 alone, with no selector after it.
    expect(buttons.map((b) => [b.textContent, b.title])).toEqual([
      [toggle === "재개" ? "▶" : "\u23F8", toggle],
      ["✕", "종료"],
    ]);
    expect(buttons[0]!.children).toHaveLength(0);
    expect(screen.queryByText("집중 시작")).toBeNull();
  });

  it("has the pill's shape and white medium text in every look", () => {
    const pill = showPill();
    for (const status of ["idle", "focus", "break", "paused", "done"] as const) {
      act(() => focusTimerStore.setState({ status }));
      const classes = pill().className.split(" ");
      expect(classes).toEqual(
        expect.arrayContaining([
          "flex",
          "items-center",
          "gap-2",
          "rounded-full",
          "px-3",
          "py-1.5",
          "text-xs",
          "font-medium",
          "text-white",
          "shadow-lg",
          "backdrop-blur",
        ]),
      );
    }
  });

  it("counts 25:00 down to 00:01, never shows 00:00, and pauses, resumes and stops", async () => {
    const pill = showPill();
    await press(screen.getByRole("button", { name: "집중 시작" }));
    const clock = () => pill().firstElementChild!.textContent;
    expect(clock()).toBe("25:00");
    expect(pill().textContent).toContain("집중 0/4");
    seconds(1499);
    expect(clock()).toBe("00:01");
    seconds(1);
    // The break's full length follows at once.
    expect(clock()).toBe("05:00");
    expect(pill().textContent).toContain("휴식 1/4");

    await press(screen.getByTitle("일시정지"));
    expect(pill().className).toContain("bg-amber-400/90");
    expect(pill().textContent).toContain("일시정지 1/4");
    await press(screen.getByTitle("재개"));
    expect(timer().status).toBe("break");
    await press(screen.getByTitle("종료"));
    expect(timer().status).toBe("idle");
    expect(pill().textContent).toBe("🍅집중 시작");
  });

  it.each([
    [100, "100:00"],
    [2000, "2000:00"],
  ])("a focus length of %i minutes shows %s", async (focusMinutes, text) => {
    settingsStore.setState({
      settings: { ...defaultSettings, pomodoro: { ...defaultSettings.pomodoro, focusMinutes } },
    });
    const pill = showPill();
    await press(screen.getByRole("button", { name: "집중 시작" }));
    expect(pill().firstElementChild!.textContent).toBe(text);
  });

  it("start takes the settings as they are at the press; a running phase keeps its own", async () => {
    const pill = showPill();
    const pomodoro = (focusMinutes: number) => ({
      ...defaultSettings,
      pomodoro: { ...defaultSettings.pomodoro, focusMinutes },
    });
    // Changed (as by the other window) after the pill was drawn, and pressed before it drew again.
    settingsStore.setState({ settings: pomodoro(40) });
    fireEvent.click(screen.getByRole("button", { name: "집중 시작" }));
    await act(() => undefined);
    expect(pill().firstElementChild!.textContent).toBe("40:00");
    act(() => settingsStore.setState({ settings: pomodoro(10) }));
    seconds(1);
    expect(pill().firstElementChild!.textContent).toBe("39:59");
    expect(timer().cfg?.focusMinutes).toBe(40);
  });

  it("after a run reached its target, a new start shows 집중 4/4 and its first phase ends the run", async () => {
    focusTimerStore.setState({ completedCycles: 4, status: "done" });
    settingsStore.setState({
      settings: { ...defaultSettings, pomodoro: { ...defaultSettings.pomodoro, focusMinutes: 1 } },
    });
    const pill = showPill();
    await press(screen.getByRole("button", { name: "집중 시작" }));
    expect(pill().textContent).toContain("집중 4/4");
    seconds(60);
    expect(timer()).toMatchObject({ status: "done", completedCycles: 5 });
    expect(pill().textContent).toBe("🍅집중 시작");
  });
});
