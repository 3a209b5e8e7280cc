import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createCharacterStore, type CharacterStore } from "./characterStore";
import type { CharacterState } from "./manifest";
import { pickReactionLine, reactionLines } from "./reactionLines";

const start = new Date("2026-03-02T09:00:00Z").getTime();
const clickLines = ["앗, 간지러워요!", "네, 부르셨어요?", "무엇을 도와드릴까요?"];

let store: CharacterStore;
const state = () => store.getState();

beforeEach(() => {
  vi.useFakeTimers({ now: start });
  store = createCharacterStore();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** Counts listener calls, i.e. redraws of the overlay. */
function countChanges(): () => number {
  let changes = 0;
  store.subscribe(() => changes++);
  return () => changes;
}

describe("a fresh store", () => {
  it("stands idle, silent and free", () => {
    expect(state().current()).toBe("idle");
    expect(state()).toMatchObject({ base: "idle", override: null, hold: false, bubble: null });
  });

  it("counts activity from its own creation, not from the first drawing", () => {
    expect(state().lastActivityAt).toBe(start);
    // A window that waited longer than the sleep limit is already due to sleep when first drawn.
    vi.advanceTimersByTime(300_001);
    expect(Date.now() - state().lastActivityAt).toBeGreaterThan(300_000);
  });

  it("keeps a state name outside the vocabulary unchanged", () => {
    state().setBase("wandering" as CharacterState);
    expect(state().current()).toBe("wandering");
  });
});

describe("react", () => {
  it.each<[string, CharacterState, number | undefined, string | undefined, number, number | null]>([
    // name, state, duration, text, pose lasts, line lasts (null: no bubble)
    ["a blink says nothing", "blink", 220, undefined, 220, null],
    ["a click picks a line kept 2500 ms", "click_react", undefined, undefined, 2000, 2500],
    ["a long reply keeps its line as long", "talking", 8000, "답변이에요", 8000, 8000],
    ["a failure keeps its line 3000 ms", "error", 3000, "TypeError: Load failed", 3000, 3000],
    ["a short reaction keeps its line 2500 ms", "thinking", 1500, "음...", 1500, 2500],
    ["the greeting", "hover", 2500, "안녕하세요! 오늘도 함께해요 ✨", 2500, 2500],
  ])("%s", (_name, reaction, duration, text, poseMs, lineMs) => {
    state().react(reaction, duration, text);
    expect(state().current()).toBe(reaction);
    if (lineMs === null) expect(state().bubble).toBeNull();
    else if (text !== undefined) expect(state().bubble?.text).toBe(text);
    else expect(clickLines).toContain(state().bubble?.text);

    // Just before and at each end, the pose and the bubble are up exactly while their time lasts.
    const ends = lineMs === null ? [poseMs] : [poseMs, lineMs];
    const checkpoints = [...new Set(ends.flatMap((end) => [end - 1, end]))].sort((a, b) => a - b);
    let elapsed = 0;
    for (const t of checkpoints) {
      vi.advanceTimersByTime(t - elapsed);
      elapsed = t;
      expect(state().current()).toBe(t < poseMs ? reaction : "idle");
      expect(state().bubble !== null).toBe(lineMs !== null && t < lineMs);
    }
  });

  it("with an empty text shows the state, picks no line and leaves the bubble up to its own timer", () => {
    state().say("타이머 시작!", 4000);
    const up = state().bubble;
    vi.advanceTimersByTime(1000);

    state().react("cheering", 2000, ""); // cheering has lines of its own: none is picked
    expect(state().current()).toBe("cheering");
    expect(state().bubble).toBe(up);

    vi.advanceTimersByTime(2000);
    expect(state().current()).toBe("idle");
    expect(state().bubble).toBe(up);
    vi.advanceTimersByTime(1000);
    expect(state().bubble).toBeNull();
  });

  it("a second reaction shows at once for its own full time; the first's timers never fire", () => {
    state().react("click_react"); // pose until 2000, line until 2500
    vi.advanceTimersByTime(1000);
    state().react("hover", 1200, "또 오셨네요");
    const second = state().bubble;
    expect(state().current()).toBe("hover");
    expect(second?.text).toBe("또 오셨네요");

    vi.advanceTimersByTime(1100); // t = 2100: past the first pose's end
    expect(state().current()).toBe("hover");
    vi.advanceTimersByTime(100); // t = 2200: the second pose ends
    expect(state().current()).toBe("idle");
    vi.advanceTimersByTime(400); // t = 2600: past the first line's end
    expect(state().bubble).toBe(second);
    vi.advanceTimersByTime(900); // t = 3500: the second line (2500 ms from t = 1000) ends
    expect(state().bubble).toBeNull();
  });

  it("shows a base set during a reaction only when the reaction ends", () => {
    state().react("dragging", 900);
    state().setBase("focus");
    expect(state().current()).toBe("dragging");
    vi.advanceTimersByTime(900);
    expect(state().current()).toBe("focus");
  });
});

describe("say", () => {
  it("replaces a reaction's line with its own time and leaves the pose alone", () => {
    state().react("talking", 8000, "답변이에요");
    vi.advanceTimersByTime(1000);
    state().say("집중 끝!", 2000);
    expect(state().bubble?.text).toBe("집중 끝!");

    vi.advanceTimersByTime(2000); // t = 3000
    expect(state().bubble).toBeNull();
    expect(state().current()).toBe("talking");
    vi.advanceTimersByTime(5000); // t = 8000
    expect(state().current()).toBe("idle");
  });

  it("uses 4000 ms by default", () => {
    state().say("안녕");
    vi.advanceTimersByTime(3999);
    expect(state().bubble).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(state().bubble).toBeNull();
  });

  it("gives equal texts consecutive ids, counted from 1 in each store", () => {
    state().say("같은 말");
    const first = state().bubble;
    state().say("같은 말");
    const second = state().bubble;
    expect(first).toEqual({ text: "같은 말", id: 1 });
    expect(second).toEqual({ text: "같은 말", id: 2 });
    state().react("error", 3000, "오류");
    state().holdReact("reminder", "회의");
    expect(state().bubble?.id).toBe(4);

    const other = createCharacterStore();
    other.getState().say("다른 창");
    expect(other.getState().bubble?.id).toBe(1);
  });

  it("clearBubble removes the bubble and its timer, also while held", () => {
    state().say("곧 사라져요", 4000);
    state().clearBubble();
    expect(state().bubble).toBeNull();
    state().holdReact("reminder", "회의");
    state().clearBubble();
    expect(state()).toMatchObject({ bubble: null, hold: true, override: "reminder" });
  });
});

describe("holds", () => {
  it("block react and say; nothing is replayed after release", () => {
    state().holdReact("reminder", "회의 시간이에요");
    const held = state();
    expect(held.current()).toBe("reminder");
    expect(held.bubble?.text).toBe("회의 시간이에요");

    const changes = countChanges();
    state().react("talking", 8000, "늦게 온 답변");
    state().react("click_react");
    state().say("집중 끝!", 5000);
    expect(changes()).toBe(0);
    expect(state()).toBe(held);

    vi.advanceTimersByTime(60_000); // no timer ends a hold, and the held bubble has none
    expect(state()).toBe(held);

    expect(state().release()).toBe(true);
    expect(state()).toMatchObject({ hold: false, override: null, bubble: null });
    expect(state().current()).toBe("idle");
    vi.advanceTimersByTime(60_000);
    expect(state().bubble).toBeNull();
    expect(state().current()).toBe("idle");

    state().react("click_react");
    expect(state().current()).toBe("click_react");
    expect(clickLines).toContain(state().bubble?.text);
  });

  it("cancel a running reaction's timers", () => {
    state().react("talking", 3000, "답변");
    vi.advanceTimersByTime(1000);
    state().holdReact("reminder", "회의");
    expect(state()).toMatchObject({ override: "reminder", bubble: { text: "회의" }, hold: true });
    vi.advanceTimersByTime(5000); // the talking pose and line would have ended by now
    expect(state()).toMatchObject({ override: "reminder", bubble: { text: "회의" }, hold: true });
  });

  it("holdReact without a text takes the bubble down", () => {
    state().say("지금 말하는 중", 4000);
    state().holdReact("reminder");
    expect(state().bubble).toBeNull();
    expect(state().current()).toBe("reminder");
  });

  it("a second holdReact replaces state and text; one release ends it", () => {
    state().holdReact("reminder", "첫 알람");
    const firstId = state().bubble?.id;
    state().holdReact("cheering", "둘째 알람");
    expect(state().current()).toBe("cheering");
    expect(state().bubble).toEqual({ text: "둘째 알람", id: (firstId ?? 0) + 1 });

    expect(state().release()).toBe(true);
    expect(state().hold).toBe(false);
    expect(state().release()).toBe(false);
  });

  it("release when not held returns false and leaves a running reaction untouched", () => {
    state().react("click_react");
    const before = state();
    vi.advanceTimersByTime(500);
    const changes = countChanges();
    expect(state().release()).toBe(false);
    expect(changes()).toBe(0);
    expect(state()).toBe(before);

    vi.advanceTimersByTime(1500); // t = 2000
    expect(state().current()).toBe("idle");
    expect(state().bubble).toBe(before.bubble);
    vi.advanceTimersByTime(500); // t = 2500
    expect(state().bubble).toBeNull();
  });

  it("setBase works under a hold and shows after release", () => {
    state().holdReact("reminder", "회의");
    state().setBase("focus");
    expect(state().base).toBe("focus");
    expect(state().current()).toBe("reminder");
    state().release();
    expect(state().current()).toBe("focus");
  });
});

describe("touch", () => {
  it.each<[string, number, CharacterState, boolean, CharacterState, boolean]>([
    // name, ms since the recorded activity, base, activity recorded, base after, store changed
    ["within a second records nothing", 1000, "idle", false, "idle", false],
    ["just over a second records the time", 1001, "idle", true, "idle", true],
    ["within a second still wakes a sleeper", 500, "sleepy", false, "idle", true],
    ["later records and wakes", 5000, "sleepy", true, "idle", true],
    ["leaves other bases alone", 5000, "focus", true, "focus", true],
  ])("%s", (_name, elapsed, base, recorded, baseAfter, changed) => {
    state().setBase(base);
    vi.advanceTimersByTime(elapsed);
    const changes = countChanges();
    state().touch();
    expect(state().lastActivityAt).toBe(recorded ? start + elapsed : start);
    expect(state().base).toBe(baseAfter);
    expect(changes()).toBe(changed ? 1 : 0);
  });

  it("leaves reactions and holds alone", () => {
    state().holdReact("reminder", "회의");
    state().setBase("sleepy");
    vi.advanceTimersByTime(2000);
    state().touch();
    expect(state()).toMatchObject({ base: "idle", override: "reminder", hold: true });
  });
});

describe("pickReactionLine", () => {
  it.each<[string, number, string]>([
    ["click_react", 0, "앗, 간지러워요!"],
    ["click_react", 0.34, "네, 부르셨어요?"],
    ["click_react", 0.999, "무엇을 도와드릴까요?"],
    ["focus", 0.5, "방해 없이 지켜드릴게요."],
    ["sleepy", 0.9, "Zzz..."],
  ])("%s at r = %d", (key, r, line) => {
    vi.spyOn(Math, "random").mockReturnValue(r);
    expect(pickReactionLine(key)).toBe(line);
  });

  it("has lines for exactly five states", () => {
    expect(Object.keys(reactionLines).sort()).toEqual(["break", "cheering", "click_react", "focus", "sleepy"]);
    for (const key of ["hover", "blink", "dragging", "thinking", "idle", "wandering", "constructor"]) {
      expect(pickReactionLine(key)).toBeNull();
    }
  });
});
