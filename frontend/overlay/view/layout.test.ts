import { describe, expect, it } from "vitest";
import { boxHeight, chooseBubble, effectBox, lineLimit, menuPlacement, roundHalfUp } from "./layout";

describe("sizes by scale", () => {
  it.each([
    [0.6, 240, 12],
    [0.8, 320, 8],
    [1, 400, 4],
    [1.05, 420, 4],
    [1.1, 440, 3],
    [1.15, 460, 2],
  ])("scale %s: box %s px, %s lines", (scale, height, lines) => {
    expect(boxHeight(scale)).toBe(height);
    expect(lineLimit(scale)).toBe(lines);
  });

  it("never allows fewer than two lines, however large the box", () => {
    expect(lineLimit(1.2)).toBe(2);
    expect(lineLimit(3)).toBe(2);
  });

  it.each([
    [1, { size: 64, top: 8, right: -4 }],
    [0.6, { size: 38, top: 5, right: -2 }],
    [1.15, { size: 74, top: 9, right: -5 }],
  ])("scale %s: effect box", (scale, box) => {
    expect(effectBox(scale)).toEqual(box);
  });

  it("rounds halves up, also below zero, without being thrown by binary noise", () => {
    expect([roundHalfUp(2.5), roundHalfUp(-2.5), roundHalfUp(-2.6), roundHalfUp(400 * 1.15)]).toEqual([3, -2, -3, 460]);
    // 0.625 x 4 is exactly 2.5; 0.1 x 3 x 5 is 1.5000000000000002 and still 2.
    expect([roundHalfUp(-4 * 0.625), roundHalfUp(0.1 * 3 * 5)]).toEqual([-2, 2]);
  });
});

describe("menu placement", () => {
  it.each([
    [500, 100, 200, 100],
    [100, 590, 100, 440],
    [300, 500, 200, 440],
    [200, 440, 200, 440],
    [0, 0, 0, 0],
  ])("(%s, %s) gives (%s, %s)", (x, y, left, top) => {
    expect(menuPlacement(x, y)).toEqual({ left, top });
  });
});

describe("which bubble is drawn", () => {
  it.each([
    ["spoken line, pinned on", "안녕!", true, "메모", { text: "안녕!", pinned: false }],
    ["spoken line, pinned off", "안녕!", false, "메모", { text: "안녕!", pinned: false }],
    ["no line, pinned on", null, true, "메모", { text: "메모", pinned: true }],
    ["empty line, pinned on", "", true, "메모", { text: "메모", pinned: true }],
    ["no line, pinned off", undefined, false, "메모", null],
    ["no line, pinned on but empty", null, true, "", null],
  ] as const)("%s", (_case, line, show, pinned, expected) => {
    expect(chooseBubble(line, show, pinned)).toEqual(expected);
  });
});
