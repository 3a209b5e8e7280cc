// The overlay's drawing in a real browser: sizes by scale, the bubble's width and line limit, the
// menu's clamp, the pinned look and the transparent, unselectable, non-scrolling page.
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { pageTest } from "../../testing";
import type { HarnessScene } from "./pageHarness";
import { boxHeight, lineLimit } from "./layout";
import type { SpeechBubbleProps } from "./types";

const { page, rect, style, computed, pixels } = pageTest({ viewport: { width: 360, height: 600 }, harness: "overlay" });
const pose = "/fixture/pose.svg";
const effect = "/fixture/effect.svg";
const longText =
  "오늘은 해야 할 일이 정말 많네요. 하나씩 차근차근 끝내 봐요. 중간에 물도 마시고 스트레칭도 잊지 마세요. " +
  "집중이 잘 안 될 때는 잠깐 창밖을 보는 것도 좋아요. 제가 옆에서 계속 응원하고 있을게요! ".repeat(6);

async function settle() {
  await page.evaluate(async () => {
    await document.fonts.ready;
    await Promise.all([...document.images].map((image) => image.decode().catch(() => undefined)));
  });
}

async function show(scene: HarnessScene, width = 360) {
  await page.setViewportSize({ width, height: 600 });
  await page.evaluate((s) => window.tovuHarness.show(s), scene);
  await settle();
}

async function showBubble(props: SpeechBubbleProps) {
  await page.evaluate((p) => window.tovuHarness.bubble(p), props);
  await settle();
}

/**
 * The words (runs between spaces) of the selected elements' text that the browser laid out over more
 * than one line, with the lines' count; an element that wraps nowhere inside a word gives none.
 */
async function brokenWords(selector: string): Promise<string[]> {
  return page.$$eval(
    selector,
    (elements) => {
      const broken: string[] = [];
      for (const element of elements) {
        const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          const text = node.textContent ?? "";
          for (const match of text.matchAll(/\S+/g)) {
            const range = document.createRange();
            range.setStart(node, match.index);
            range.setEnd(node, match.index + match[0].length);
            const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
            if (tops.size > 1) broken.push(`${match[0]} (${tops.size} lines)`);
          }
        }
      }
      return broken;
    },
    selector,
  );
}

/** How many lines the element's text takes. */
async function lineCount(selector: string): Promise<number> {
  return page.$eval(selector, (element) => {
    const range = document.createRange();
    range.selectNodeContents(element);
    return new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size;
  });
}

/**
 * The value the style sheet declares for a property on an element (the last matching rule). The
 * browser snaps border widths to whole pixels when it computes them, so 1.5 px is checked here.
 */
async function declared(selector: string, property: string): Promise<string | null> {
  return page.$eval(
    selector,
    (element, name) => {
      let found: string | null = null;
      const visit = (rules: CSSRuleList) => {
        for (const rule of Array.from(rules)) {
          if (rule instanceof CSSStyleRule && element.matches(rule.selectorText)) {
            found = rule.style.getPropertyValue(name) || found;
          }
          if ("cssRules" in rule && rule.cssRules instanceof CSSRuleList) visit(rule.cssRules);
        }
      };
      for (const sheet of Array.from(document.styleSheets)) visit(sheet.cssRules);
      return found;
    },
    property,
  );
}

/** Alpha of every pixel of a screenshot of the page, without the browser's own white behind it. */
async function alphaAt(points: Array<[number, number]>): Promise<number[]> {
  const { width, data } = await pixels({ omitBackground: true });
  if (points.length === 0) {
    // Every pixel: the largest alpha found.
    let most = 0;
    for (let i = 3; i < data.length; i += 4) most = Math.max(most, data[i]!);
    return [most];
  }
  return points.map(([x, y]) => data[(y * width + x) * 4 + 3]!);
}

const lineHeight = 13 * 1.625;
const spokenLong = { text: longText, pinned: false };

describe("character box and line limit by scale", () => {
  // Worked values; the other scales the settings window offers follow the same formula.
  const worked: Record<string, [number, number]> = {
    "0.6": [240, 12],
    "0.8": [320, 8],
    "1": [400, 4],
    "1.05": [420, 4],
    "1.1": [440, 3],
    "1.15": [460, 2],
  };
  const scales = [0.6, 0.65, 0.7, 0.75, 0.8, 0.85, 0.9, 0.95, 1, 1.05, 1.1, 1.15];

  it.each(scales)("scale %s: box height, line limit, and the bubble fits above the box", async (scale) => {
    const [height, lines] = worked[String(scale)] ?? [boxHeight(scale), lineLimit(scale)];
    expect([boxHeight(scale), lineLimit(scale)]).toEqual([height, lines]);
    await show({ poseUrl: pose, scale, bubble: spokenLong });

    const box = await rect('[data-part="character"]');
    expect(box.height).toBe(height);
    expect(box.bottom).toBe(600 - 48);
    // The box is as wide as the 2:3 pose drawn in it.
    expect(box.width).toBeCloseTo((height * 2) / 3, 0);

    const text = await rect("[data-bubble] > p");
    expect(text.height).toBeCloseTo(lines * lineHeight, 0);
    const cut = await page.$eval("[data-bubble] > p", (p) => p.scrollHeight > p.clientHeight + 1);
    expect(cut).toBe(true);

    const bubble = await rect("[data-bubble]");
    expect(bubble.bottom).toBeCloseTo(box.top - 16, 0);
    // The limit keeps the whole bubble inside the stage, below its 8 px top padding.
    expect(bubble.top).toBeGreaterThanOrEqual(8);
    expect(bubble.width).toBeCloseTo(300, 0);
  });

  it("the last visible line ends in an ellipsis: the paragraph is a clamped box", async () => {
    await show({ poseUrl: pose, scale: 1, bubble: spokenLong });
    expect(await style("[data-bubble] > p", "-webkit-line-clamp")).toBe("4");
    expect(await style("[data-bubble] > p", "overflow")).toBe("hidden");
  });
});

describe("effect image", () => {
  it.each([
    [1, 64, 8, 4],
    [0.6, 38, 5, 2],
  ])("scale %s: %s px square, %s px from the top, %s px beyond the right edge", async (scale, size, top, beyond) => {
    await show({ poseUrl: pose, effectUrl: effect, scale });
    const box = await rect('[data-part="character"]');
    const image = await rect('[data-part="effect"]');
    expect([image.width, image.height]).toEqual([size, size]);
    expect(image.top - box.top).toBe(top);
    expect(image.right - box.right).toBeCloseTo(beyond, 5);
    expect(await style('[data-part="effect"]', "pointer-events")).toBe("none");
  });

  it("never takes a press meant for the character", async () => {
    await show({ poseUrl: pose, effectUrl: effect, scale: 1 });
    const image = await rect('[data-part="effect"]');
    const hit = await page.evaluate(
      ([x, y]) => document.elementFromPoint(x!, y!)?.getAttribute("alt"),
      [image.left + 10, image.top + image.height / 2],
    );
    expect(hit).toBe("Tovu");
    // Neither picture can be dragged out by the browser itself.
    const draggable = await page.$$eval("img", (images) => images.map((i) => i.draggable));
    expect(draggable).toEqual([false, false]);
  });
});

/** cubic-bezier(.4, 0, .6, 1) at time progress x, by bisection on the curve's parameter. */
function easeInOut(x: number): number {
  const at = (s: number, a: number, b: number) => 3 * (1 - s) ** 2 * s * a + 3 * (1 - s) * s * s * b + s ** 3;
  let low = 0;
  let high = 1;
  for (let i = 0; i < 50; i++) {
    const middle = (low + high) / 2;
    if (at(middle, 0.4, 0.6) < x) low = middle;
    else high = middle;
  }
  return at(low, 0, 1);
}

/** The pulse as drawn: opacity 1 to .5 over the first second, eased, and back over the second. */
function pulseOpacity(ms: number): number {
  const t = (ms % 2000) / 1000;
  return t < 1 ? 1 - 0.5 * easeInOut(t) : 0.5 + 0.5 * easeInOut(t - 1);
}

/** The effect's opacity at every `stepMs` of one 2 s cycle, read from the paused animation. */
async function sampleEffectOpacity(stepMs: number): Promise<number[]> {
  return page.$eval(
    '[data-part="effect"]',
    (element, step) => {
      const [animation] = element.getAnimations();
      if (!animation) throw new Error("the effect has no animation");
      animation.pause();
      const values: number[] = [];
      for (let ms = 0; ms < 2000; ms += step) {
        animation.currentTime = ms;
        values.push(Number(getComputedStyle(element).opacity));
      }
      return values;
    },
    stepMs,
  );
}

describe("sleeping pulse", () => {
  const stepMs = 5;
  const times = Array.from({ length: 2000 / stepMs }, (_, i) => i * stepMs);

  it("follows cubic-bezier(.4, 0, .6, 1) over 2 s where the rendering is hardware-accelerated", async () => {
    await page.evaluate(() => window.tovuHarness.accelerated(true));
    try {
      await show({ poseUrl: pose, effectUrl: effect, scale: 1 });
      expect(await style('[data-part="effect"]', "animation-name")).toBe("pulse");
      expect(await style('[data-part="effect"]', "animation-duration")).toBe("2s");
      expect(await style('[data-part="effect"]', "animation-timing-function")).toBe("cubic-bezier(0.4, 0, 0.6, 1)");
      expect(await style('[data-part="effect"]', "animation-iteration-count")).toBe("infinite");
      const values = await sampleEffectOpacity(stepMs);
      times.forEach((ms, i) => expect(Math.abs(values[i]! - pulseOpacity(ms)), `at ${ms} ms`).toBeLessThan(0.01));
    } finally {
      await page.evaluate(() => window.tovuHarness.accelerated(false));
    }
  });

  it("approximates the same curve in two steps a cycle in software rendering", async () => {
    await show({ poseUrl: pose, effectUrl: effect, scale: 1 });
    expect(await style('[data-part="effect"]', "animation-duration")).toBe("2s");
    expect(await style('[data-part="effect"]', "animation-iteration-count")).toBe("infinite");
    // A timing of steps: nothing changes between two steps, so nothing is drawn between them.
    expect(await style('[data-part="effect"]', "animation-timing-function")).toMatch(/^steps\(1(, end)?\)$/);
    const values = await sampleEffectOpacity(stepMs);
    // Each level held until the eased curve crosses the middle between the two.
    times.forEach((ms, i) =>
      expect(Math.abs(values[i]! - pulseOpacity(ms)), `at ${ms} ms`).toBeLessThanOrEqual(0.25 + 1e-6),
    );
    times.forEach((ms, i) => expect(values[i], `at ${ms} ms`).toBe(ms >= 500 && ms < 1500 ? 0.5 : 1));
  });
});

describe("backdrop blur", () => {
  // The pill, the bubble, the chat panel and the menu, all on screen at once.
  const panes = {
    pill: "[data-status]",
    bubble: "[data-bubble]",
    chat: '[data-part="chat-panel"]',
    menu: '[role="menu"]',
  };
  const scene: HarnessScene = {
    poseUrl: pose,
    scale: 1,
    chatOpen: true,
    bubble: { text: "안녕!", pinned: false },
    menu: { x: 40, y: 40 },
  };
  const filters = async () => {
    const seen: Record<string, string> = {};
    for (const [name, selector] of Object.entries(panes)) seen[name] = await style(selector, "backdrop-filter");
    return seen;
  };

  it("blurs behind every pane where the rendering is hardware-accelerated", async () => {
    await page.evaluate(() => window.tovuHarness.accelerated(true));
    try {
      await show(scene, 700);
      expect(await filters()).toEqual({ pill: "blur(8px)", bubble: "blur(8px)", chat: "blur(8px)", menu: "blur(8px)" });
    } finally {
      await page.evaluate(() => window.tovuHarness.accelerated(false));
    }
  });

  it("in software rendering, only the menu (which can lie over her) keeps its blur", async () => {
    await show(scene, 700);
    expect(await filters()).toEqual({ pill: "none", bubble: "none", chat: "none", menu: "blur(8px)" });
  });
});

describe("bubble width", () => {
  it("a one-word bubble is as wide as the word and its padding", async () => {
    await show({ poseUrl: pose, scale: 1, bubble: { text: "안녕!", pinned: false } });
    const word = await page.$eval("[data-bubble] > p", (p) => {
      const range = document.createRange();
      range.selectNodeContents(p);
      return range.getBoundingClientRect().width;
    });
    const bubble = await rect("[data-bubble]");
    const border = parseFloat(await style("[data-bubble]", "border-top-width"));
    // 16 px padding left and right, 10 px above and below, and the border.
    expect(bubble.width).toBeCloseTo(word + 32 + 2 * border, 0);
    expect(bubble.height).toBeCloseTo(lineHeight + 20 + 2 * border, 0);
    // Centred on the character box.
    const box = await rect('[data-part="character"]');
    expect(bubble.left + bubble.width / 2).toBeCloseTo(box.left + box.width / 2, 0);
  });

  it("a long text wraps at 300 px and without a limit is shown whole", async () => {
    await showBubble({ text: longText });
    const bubble = await rect("[data-bubble]");
    expect(bubble.width).toBeCloseTo(300, 0);
    const whole = await page.$eval("[data-bubble] > p", (p) => p.scrollHeight <= p.clientHeight);
    expect(whole).toBe(true);
    expect((await rect("[data-bubble] > p")).height / lineHeight).toBeGreaterThan(12);
  });

  it("a long Korean text wraps as text wraps by default, a word at a line's end broken between its syllables", async () => {
    await showBubble({ text: longText });
    expect(await lineCount("[data-bubble] > p")).toBeGreaterThan(12);
    expect((await brokenWords("[data-bubble] > p")).length).toBeGreaterThan(0);
  });

  it("a word wider than the bubble still wraps inside the bubble", async () => {
    await showBubble({ text: "가".repeat(60) });
    const bubble = await rect("[data-bubble]");
    expect(bubble.width).toBeCloseTo(300, 0);
    const p = await rect("[data-bubble] > p");
    expect(p.right).toBeLessThanOrEqual(bubble.right);
    expect(await lineCount("[data-bubble] > p")).toBeGreaterThan(1);
  });

  it("line feeds and runs of spaces show as one space", async () => {
    await showBubble({ text: "하나\n\n둘    셋" });
    const text = await page.$eval("[data-bubble] > p", (p) => (p as HTMLElement).innerText);
    expect(text).toBe("하나 둘 셋");
  });
});

describe("context menu", () => {
  it.each([
    [500, 100, 200, 100],
    [100, 590, 100, 440],
    [300, 500, 200, 440],
    [20, 30, 20, 30],
  ])("a right click at (%s, %s) draws the menu at (%s, %s)", async (x, y, left, top) => {
    await show({ poseUrl: pose, scale: 1, chatOpen: true, bubble: spokenLong, menu: { x, y } }, 700);
    const menu = await rect('[role="menu"]');
    expect([menu.left, menu.top, menu.width]).toEqual([left, top, 160]);
    expect(menu.right).toBeLessThanOrEqual(360);
    // Above the bubble and the chat panel.
    const onTop = await page.evaluate(
      ([px, py]) => document.elementFromPoint(px!, py!)?.closest('[role="menu"]') !== null,
      [left + 80, top + 10],
    );
    expect(onTop).toBe(true);
  });

  it("draws its four entries one per line in the menu's colours", async () => {
    await show({ poseUrl: pose, scale: 1, menu: { x: 40, y: 40 } });
    const entries = await page.$$eval('[role="menuitem"]', (items) =>
      items.map((item) => {
        const r = item.getBoundingClientRect();
        return { label: item.textContent, left: r.left, width: r.width, height: r.height };
      }),
    );
    expect(entries.map((e) => e.label)).toEqual([
      "💬 채팅 열기",
      "📌 고정 메시지 표시",
      "⚙️ 설정 열기",
      "🫥 캐릭터 숨기기 (트레이에서 복원)",
    ]);
    for (const entry of entries) expect([entry.left, entry.width]).toEqual([41, 158]);
    expect(await style('[role="menuitem"]', "color")).toBe(await computed("oklch(37.2% 0.044 257.287)"));
    expect(await style('[role="menu"]', "border-top-color")).toBe(await computed("oklch(92.9% 0.013 255.508)"));
    await page.hover('[role="menuitem"]');
    expect(await style('[role="menuitem"]', "background-color")).toBe(await computed("oklch(96.2% 0.018 272.314)"));
  });

  it("an entry too long for one line wraps as text wraps by default, inside a Korean word", async () => {
    await show({ poseUrl: pose, scale: 1, menu: { x: 40, y: 40 } });
    const last = '[role="menuitem"]:last-child';
    expect(await lineCount(last)).toBe(2);
    expect(await brokenWords('[role="menuitem"]')).toEqual(["(트레이에서 (2 lines)"]);
  });
});

describe("bubble variants", () => {
  it("the pinned message: a pin on its first line, amber colours and a 1 px border", async () => {
    await show({ poseUrl: pose, scale: 1, bubble: { text: "물 마시기", pinned: true } });
    expect(await style("[data-bubble]", "border-top-width")).toBe("1px");
    expect(await style("[data-bubble]", "border-top-color")).toBe(await computed("oklch(92.4% 0.12 95.746)"));
    expect(await style("[data-bubble]", "background-color")).toBe(
      await computed("color-mix(in oklab, oklch(98.7% 0.022 95.277) 95%, transparent)"),
    );
    expect(await style("[data-bubble]", "color")).toBe(await computed("oklch(41.4% 0.112 45.904)"));
    expect(await declared('[data-part="tail"]', "border-right-width")).toBe("1.5px");
    expect(await declared('[data-part="tail"]', "border-bottom-width")).toBe("1.5px");
    expect(await style('[data-part="tail"]', "border-bottom-color")).toBe(await computed("oklch(92.4% 0.12 95.746)"));

    const pin = await rect("[data-bubble] > p > span");
    const text = await rect("[data-bubble] > p");
    expect(await page.$eval("[data-bubble] > p > span", (s) => s.textContent)).toBe("📌");
    const pinMiddle = pin.top + pin.height / 2;
    expect(pinMiddle).toBeGreaterThan(text.top);
    expect(pinMiddle).toBeLessThan(text.top + lineHeight);
    expect(await style("[data-bubble] > p > span", "margin-right")).toBe("4px");
    expect(text.height).toBeCloseTo(lineHeight, 0);
  });

  it("a spoken bubble: ribbon border at 60 %, surface at 95 %, ink text", async () => {
    await show({ poseUrl: pose, scale: 1, bubble: { text: "안녕하세요!", pinned: false } });
    expect(await declared("[data-bubble]", "border-width")).toBe("1.5px");
    expect(await style("[data-bubble]", "border-top-color")).toBe(
      await computed("color-mix(in oklab, #5b7fae 60%, transparent)"),
    );
    expect(await style("[data-bubble]", "background-color")).toBe(
      await computed("color-mix(in oklab, #fff 95%, transparent)"),
    );
    expect(await style("[data-bubble]", "color")).toBe(await computed("#362f28"));
    expect(await style("[data-bubble]", "border-top-left-radius")).toBe("16px");
  });

  it("the tail points down below the box's middle", async () => {
    await show({ poseUrl: "", scale: 1, bubble: { text: "안녕하세요! 오늘도 함께해요 ✨", pinned: false } });
    const bubble = await rect("[data-bubble]");
    const middle = Math.round(bubble.left + bubble.width / 2);
    const below = Math.round(bubble.bottom) + 4;
    const [tip, aside] = await alphaAt([
      [middle, below],
      [Math.round(bubble.left) + 24, below],
    ]);
    expect(tip).toBeGreaterThan(200);
    expect(aside).toBeLessThan(80);
  });
});

describe("the page", () => {
  it("shows no background at all when nothing is drawn", async () => {
    await page.setViewportSize({ width: 360, height: 600 });
    await page.evaluate(() => window.tovuHarness.clear());
    for (const selector of ["html", "body", "#root"]) {
      expect(await style(selector, "background-color")).toBe("rgba(0, 0, 0, 0)");
    }
    expect(await alphaAt([])).toEqual([0]);
  });

  it("is see-through around what the overlay draws", async () => {
    await show({ poseUrl: pose, scale: 0.8, bubble: { text: "안녕!", pinned: false } });
    const corners = await alphaAt([
      [2, 2],
      [357, 2],
      [2, 300],
      [357, 300],
      [2, 597],
      [357, 597],
    ]);
    expect(corners).toEqual([0, 0, 0, 0, 0, 0]);
  });

  it("never scrolls: what overflows a short window is clipped", async () => {
    await page.setViewportSize({ width: 360, height: 300 });
    await page.evaluate(() => window.tovuHarness.show({ poseUrl: "/fixture/pose.svg", scale: 1 }));
    await page.mouse.move(180, 150);
    await page.mouse.wheel(0, 400);
    await page.waitForTimeout(100);
    const state = await page.evaluate(() => ({
      scrolled: window.scrollY,
      bar: window.innerWidth - document.documentElement.clientWidth,
    }));
    expect(state).toEqual({ scrolled: 0, bar: 0 });
  });

  it("selects no text in the overlay, but does in the settings window", async () => {
    const dragAcross = async () => {
      await page.evaluate(() => window.getSelection()?.removeAllRanges());
      const text = await rect("[data-bubble] > p");
      await page.mouse.move(text.left + 1, text.top + 8);
      await page.mouse.down();
      await page.mouse.move(text.right - 1, text.bottom - 4, { steps: 5 });
      await page.mouse.up();
      return page.evaluate(() => window.getSelection()?.toString() ?? "");
    };
    await showBubble({ text: "고를 수 없는 글" });
    expect(await dragAcross()).toBe("");
    await page.evaluate(() => window.tovuHarness.settingsWindow(true));
    try {
      expect(await dragAcross()).not.toBe("");
      expect(await style("body", "background-color")).toBe("rgb(247, 246, 242)");
    } finally {
      await page.evaluate(() => window.tovuHarness.settingsWindow(false));
    }
  });

  it("shows the arrow over the character and the bubble, the hand over buttons", async () => {
    await show({ poseUrl: pose, scale: 1, bubble: { text: "안녕!", pinned: false } });
    expect(await style('img[alt="Tovu"]', "cursor")).toBe("default");
    expect(await style("[data-bubble] > p", "cursor")).toBe("default");
    const cursors = await page.$$eval('[data-part="bottom-bar"] button', (buttons) =>
      buttons.map((b) => getComputedStyle(b).cursor),
    );
    expect(new Set(cursors)).toEqual(new Set(["pointer"]));
  });
});

describe("bottom bar", () => {
  it.each([false, true])("sits at the window's bottom edge (wrapped in a plain block: %s)", async (wrapped) => {
    await show({ poseUrl: pose, scale: 1, wrapped });
    expect((await rect('[data-part="bottom-bar"]')).bottom).toBe(600);
    expect((await rect('[data-part="character"]')).bottom).toBe(552);
  });

  it("holds the timer pill and three 32 px round buttons, 8 px apart, centred in the 48 px bar", async () => {
    await show({ poseUrl: pose, scale: 1 });
    const bar = await rect('[data-part="bottom-bar"]');
    expect([bar.top, bar.height]).toEqual([552, 48]);
    const buttons = await page.$$eval('[data-part="bottom-bar"] > button', (items) =>
      items.map((b) => {
        const r = b.getBoundingClientRect();
        return {
          left: r.left,
          right: r.right,
          top: r.top,
          width: r.width,
          height: r.height,
          title: (b as HTMLElement).title,
        };
      }),
    );
    expect(buttons.map((b) => b.title)).toEqual(["채팅", "설정", "캐릭터 숨기기 (트레이에서 복원)"]);
    for (const b of buttons) {
      expect([b.width, b.height]).toEqual([32, 32]);
      // Centred in the 40 px above the bar's 8 px bottom padding.
      expect(b.top).toBe(552 + 4);
    }
    expect(buttons[1]!.left - buttons[0]!.right).toBe(8);
    const pill = await rect('[data-part="bottom-bar"] > [data-status]');
    expect(buttons[0]!.left - pill.right).toBe(8);
    expect((pill.left + buttons[2]!.right) / 2).toBeCloseTo(180, 0);
  });
});

describe("style sheet", () => {
  it.each([
    ["paper", "#faf6ee"],
    ["surface", "#fff"],
    ["card", "#f6f1e7"],
    ["line", "#e7ddcb"],
    ["ink", "#362f28"],
    ["navy", "#3d4d6b"],
    ["navy-deep", "#2e3c56"],
    ["muted", "#857a6a"],
    ["ribbon", "#5b7fae"],
    ["ribbon-soft", "#dce7f3"],
  ])("the colour token %s is %s", async (token, value) => {
    const variable = await page.evaluate(
      (name) => getComputedStyle(document.documentElement).getPropertyValue(`--color-${name}`).trim(),
      token,
    );
    expect(await computed(variable)).toBe(await computed(value));
  });

  // Where colour mixing is missing (older engines) these fixed colours apply instead.
  it("gives every translucent colour in use its fixed fallback", async () => {
    const fallbacks: Record<string, string> = {
      "border-line/70": "#e7ddcbb3",
      "border-ribbon/60": "#5b7fae99",
      "hover:border-ribbon/50": "#5b7fae80",
      "bg-amber-50/95": "#fffbebf2",
      "bg-amber-400/90": "#fcbb00e6",
      "bg-black/30": "#0000004d",
      "bg-emerald-500/90": "#00bb7fe6",
      "bg-indigo-50/60": "#eef2ff99",
      "bg-paper/95": "#faf6eef2",
      "bg-rose-500/90": "#ff2357e6",
      "bg-slate-600/80": "#45556ccc",
      "bg-slate-700/80": "#314158cc",
      "bg-surface/95": "#fffffff2",
      "bg-white/95": "#fffffff2",
      "placeholder:text-muted/70": "#857a6ab3",
      "bg-indigo-500/90": "#625fffe6",
    };
    const found = await page.evaluate((names) => {
      const result: Record<string, string> = {};
      const visit = (rules: CSSRuleList) => {
        for (const rule of Array.from(rules)) {
          // The colour-mixing form sits under @supports; the fallback is the plain rule.
          if (rule instanceof CSSSupportsRule) continue;
          if (rule instanceof CSSStyleRule) {
            for (const name of names) {
              if (rule.selectorText.startsWith(`.${CSS.escape(name)}`) && !(name in result)) {
                result[name] = rule.style.getPropertyValue(rule.style.item(0));
              }
            }
          }
          if ("cssRules" in rule && rule.cssRules instanceof CSSRuleList) visit(rule.cssRules);
        }
      };
      for (const sheet of Array.from(document.styleSheets)) visit(sheet.cssRules);
      return result;
    }, Object.keys(fallbacks));
    for (const [name, fallback] of Object.entries(fallbacks)) {
      expect([name, found[name] && (await computed(found[name]))]).toEqual([name, await computed(fallback)]);
    }
  });

  it("has a rule for every class the overlay draws with", async () => {
    const missing = new Set<string>();
    const scenes: HarnessScene[] = [
      { poseUrl: pose, effectUrl: effect, scale: 1, bubble: { text: "안녕!", pinned: false }, menu: { x: 10, y: 10 } },
      { poseUrl: pose, scale: 0.6, bubble: { text: "메모", pinned: true }, chatOpen: true },
    ];
    for (const scene of scenes) {
      await show(scene, scene.chatOpen ? 700 : 360);
      const absent = await page.evaluate(() => {
        const selectors: string[] = [];
        const visit = (rules: CSSRuleList) => {
          for (const rule of Array.from(rules)) {
            if (rule instanceof CSSStyleRule) selectors.push(rule.selectorText);
            if ("cssRules" in rule && rule.cssRules instanceof CSSRuleList) visit(rule.cssRules);
          }
        };
        for (const sheet of Array.from(document.styleSheets)) visit(sheet.cssRules);
        const classes = new Set(
          Array.from(document.querySelectorAll('[data-part="overlay"], [data-part="overlay"] *')).flatMap((e) =>
            Array.from(e.classList),
          ),
        );
        return [...classes].filter((name) => {
          const escaped = `.${CSS.escape(name)}`;
          return !selectors.some((s) => s.includes(escaped));
        });
      });
      for (const name of absent) missing.add(name);
    }
    expect([...missing]).toEqual([]);
  });
});

// Screenshots for a person to look at: TOVU_VIEW_SHOTS=/some/folder npm run test:page
const shots = process.env.TOVU_VIEW_SHOTS;
describe.runIf(shots)("screenshots", () => {
  const kitPose = (name: string) => `/kit/poses/${name}.png`;
  const kitEffect = (name: string) => `/kit/effects/${name}.png`;
  const scenes: Array<[string, HarnessScene, number]> = [
    [
      "greeting",
      {
        poseUrl: kitPose("greeting"),
        effectUrl: kitEffect("heart_effect"),
        scale: 1,
        bubble: { text: "안녕하세요! 오늘도 함께해요 ✨", pinned: false },
      },
      360,
    ],
    [
      "pinned",
      { poseUrl: kitPose("idle_default"), scale: 1, bubble: { text: "3시에 회의 준비하기", pinned: true } },
      360,
    ],
    ["long-small", { poseUrl: kitPose("thinking"), scale: 0.6, bubble: spokenLong }, 360],
    [
      "long-large",
      { poseUrl: kitPose("sleepy"), effectUrl: kitEffect("zzz_effect"), scale: 1.15, bubble: spokenLong },
      360,
    ],
    [
      "chat-menu",
      {
        poseUrl: kitPose("click_react"),
        effectUrl: kitEffect("sparkle_effect"),
        scale: 1,
        chatOpen: true,
        menu: { x: 230, y: 300 },
      },
      700,
    ],
  ];
  it("saves the scenes", async () => {
    await mkdir(shots!, { recursive: true });
    for (const [name, scene, width] of scenes) {
      await show(scene, width);
      await page.screenshot({ path: join(shots!, `${name}.png`) });
    }
  });
});
