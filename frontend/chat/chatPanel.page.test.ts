// The docked chat panel in a real browser, in the 700 by 600 window: where it sits, the bubbles'
// sides, widths and corners, wrapping, the badge, and the list kept scrolled to its newest turn.
import { describe, expect, it } from "vitest";
import { pageTest } from "../testing";
import type { ChatMessage } from "./chatMessage";

/** What the overlay's view harness sets in the chat's stores. */
type ChatScene = Parameters<Window["tovuHarness"]["chat"]>[0];

const { page, rect, rects, style, computed } = pageTest({
  viewport: { width: 700, height: 600 },
  locale: "ko-KR",
  harness: "overlay",
});

let counter = 0;
function turn(role: ChatMessage["role"], content: string): ChatMessage {
  counter += 1;
  return { id: `id-${counter}`, role, content, createdAt: "2026-03-02T00:00:00.000Z" };
}

/** The overlay with the chat open, showing `scene`. */
async function showChat(scene: ChatScene) {
  await page.evaluate((s) => {
    window.tovuHarness.chat({ messages: [], sending: false, error: null, credits: null, ...s });
    window.tovuHarness.show({ poseUrl: "/fixture/pose.svg", scale: 1, chatOpen: true });
  }, scene);
  await page.evaluate(() => document.fonts.ready);
}

async function setChat(scene: ChatScene) {
  await page.evaluate((s) => window.tovuHarness.chat(s), scene);
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done(null))));
}

const listState = () =>
  page.$eval('[data-part="chat-list"]', (list) => ({
    top: list.scrollTop,
    height: list.clientHeight,
    content: list.scrollHeight,
    wide: list.scrollWidth > list.clientWidth,
  }));

const lineHeight = 12 * 1.625;
const longLine = "오늘은 해야 할 일이 많아서 하나씩 차근차근 정리해 보면 좋겠어요. ".repeat(4);

describe("the panel in the widened window", () => {
  it("fills the space right of the character column, 4 px in from the top, bottom and right", async () => {
    await showChat({});
    const panel = await rect('[data-part="chat-panel"]');
    expect(panel).toEqual({ left: 360, top: 4, right: 696, bottom: 596, width: 336, height: 592 });
    expect(await style('[data-part="chat-panel"]', "border-top-left-radius")).toBe("16px");
    expect(await style('[data-part="chat-panel"]', "border-top-color")).toBe(await computed("#e7ddcb"));
    expect(await style('[data-part="chat-panel"]', "background-color")).toBe(
      await computed("color-mix(in oklab, #faf6ee 95%, transparent)"),
    );
    // The blur itself is drawn only with a GPU (the overlay view's tests check both paths).
    expect(await page.$eval('[data-part="chat-panel"]', (e) => e.classList.contains("backdrop-blur"))).toBe(true);
    // The input row sits at the panel's bottom, the header at its top.
    const form = await rect('[data-part="chat-panel"] form');
    expect(form.bottom).toBeCloseTo(panel.bottom - 1, 0);
    expect((await rect('[data-part="chat-header"]')).top).toBeCloseTo(panel.top + 1, 0);
  });

  it("the empty hint: centred, 16 px below the list's padding, two lines of 11 px muted text", async () => {
    await showChat({});
    const list = await rect('[data-part="chat-list"]');
    const hint = await rect('[data-part="chat-hint"]');
    expect(hint.top - list.top).toBeCloseTo(8 + 16, 0);
    expect(await style('[data-part="chat-hint"]', "text-align")).toBe("center");
    expect(await style('[data-part="chat-hint"]', "font-size")).toBe("11px");
    expect(await style('[data-part="chat-hint"]', "color")).toBe(await computed("#857a6a"));
    const lines = await page.$eval('[data-part="chat-hint"]', (p) => (p as HTMLElement).innerText.split("\n"));
    expect(lines).toEqual(["무엇이든 짧게 물어보세요.", "할 일 정리, 집중 팁, 오류 설명까지 도와드려요."]);
  });

  it("the badge groups the balance's digits and sits before the two text buttons", async () => {
    await showChat({ credits: 1234 });
    expect(await page.$eval('[data-part="chat-badge"]', (b) => b.textContent)).toBe("크레딧 1,234");
    expect(await style('[data-part="chat-badge"]', "background-color")).toBe(await computed("#dce7f3"));
    expect(await style('[data-part="chat-badge"]', "color")).toBe(await computed("#2e3c56"));
    const [badge, reset, close] = await rects('[data-part="chat-header"] > div:last-child > *');
    expect(reset!.left - badge!.right).toBeCloseTo(8, 0);
    expect(close!.left - reset!.right).toBeCloseTo(8, 0);
    expect(close!.right).toBeCloseTo(696 - 1 - 12, 0);
  });
});

describe("bubbles", () => {
  it("the user's at the right in navy, the others at the left, each with its one sharp corner", async () => {
    await showChat({ messages: [turn("user", "안녕"), turn("assistant", "안녕하세요!")] });
    const list = await rect('[data-part="chat-list"]');
    const [user, other] = await rects("[data-role]");
    // The list's 1 px border is the panel's; 12 px padding on either side.
    expect(user!.right).toBeCloseTo(list.right - 12, 0);
    expect(other!.left).toBeCloseTo(list.left + 12, 0);
    expect(other!.top - user!.bottom).toBeCloseTo(8, 0);
    expect(await style('[data-role="user"]', "background-color")).toBe(await computed("#3d4d6b"));
    expect(await style('[data-role="user"]', "color")).toBe("rgb(255, 255, 255)");
    expect(await style('[data-role="assistant"]', "color")).toBe(await computed("#362f28"));
    expect(await style('[data-role="assistant"]', "border-top-color")).toBe(
      await computed("color-mix(in oklab, #5b7fae 60%, transparent)"),
    );
    const corners = async (selector: string) =>
      Promise.all(
        ["top-left", "top-right", "bottom-right", "bottom-left"].map((c) => style(selector, `border-${c}-radius`)),
      );
    expect(await corners('[data-role="user"]')).toEqual(["24px", "24px", "6px", "24px"]);
    expect(await corners('[data-role="assistant"]')).toEqual(["24px", "24px", "24px", "6px"]);
    // 8 by 14 px padding around 12 px text on 1.625 lines.
    expect(user!.height).toBeCloseTo(lineHeight + 16, 0);
  });

  it("a long line wraps at 85 % of the list's width; an unbroken one too, with no sideways scrolling", async () => {
    const unbroken = "https://example.com/" + "a".repeat(200);
    await showChat({ messages: [turn("user", longLine), turn("assistant", unbroken)] });
    const list = await rect('[data-part="chat-list"]');
    const content = list.width - 24;
    for (const bubble of await rects("[data-role]")) {
      expect(bubble.width).toBeCloseTo(content * 0.85, 0);
      expect(bubble.height).toBeGreaterThan(3 * lineHeight);
    }
    expect((await listState()).wide).toBe(false);
    // Korean text wraps as the browser wraps it by default: a line may end inside a word, as the
    // overlay's bubble does (no keep-all word breaking).
    const breaks = await page.$eval('[data-role="user"]', (bubble) => {
      const text = bubble.firstChild as Text;
      const range = document.createRange();
      const starts: string[] = [];
      let top = -1;
      for (let i = 0; i < text.length; i++) {
        range.setStart(text, i);
        range.setEnd(text, i + 1);
        const box = range.getClientRects()[0];
        if (!box || box.width === 0) continue;
        if (top >= 0 && box.top > top + 1) starts.push(text.data[i - 1]!);
        top = box.top;
      }
      return starts;
    });
    expect(breaks.length).toBeGreaterThan(1);
    expect(breaks.some((before) => before !== " ")).toBe(true);
  });

  it("keeps line breaks and runs of spaces, and shows markup as text", async () => {
    const text = "첫 줄\n\n셋째 줄    네 칸 <b>굵게</b>";
    await showChat({ messages: [turn("assistant", text)] });
    expect(await page.$eval('[data-role="assistant"]', (b) => (b as HTMLElement).innerText)).toBe(text);
    expect(await page.$$eval('[data-role="assistant"] *', (children) => children.length)).toBe(0);
    const bubble = await rect('[data-role="assistant"]');
    // The browser snaps the 1.5 px border to whole device pixels.
    const border = parseFloat(await style('[data-role="assistant"]', "border-top-width"));
    expect(bubble.height).toBeCloseTo(3 * lineHeight + 16 + 2 * border, 0);
  });

  it("while sending: a muted thinking bubble at the left and the send button at 40 %", async () => {
    await showChat({ messages: [turn("user", "질문")], sending: true });
    const list = await rect('[data-part="chat-list"]');
    expect((await rect('[data-part="chat-thinking"]')).left).toBeCloseTo(list.left + 12, 0);
    expect(await style('[data-part="chat-thinking"]', "color")).toBe(await computed("#857a6a"));
    expect(await style('[data-part="chat-panel"] button[type="submit"]', "opacity")).toBe("0.4");
  });

  it("the error box: rose on pale rose, 12 px corners, across the list", async () => {
    await showChat({ messages: [turn("user", "질문")], error: "크레딧이 부족해요." });
    expect(await style('[data-part="chat-error"]', "color")).toBe(await computed("oklch(64.5% 0.246 16.439)"));
    expect(await style('[data-part="chat-error"]', "background-color")).toBe(
      await computed("oklch(96.9% 0.015 12.422)"),
    );
    expect(await style('[data-part="chat-error"]', "border-top-left-radius")).toBe("12px");
    const list = await rect('[data-part="chat-list"]');
    const box = await rect('[data-part="chat-error"]');
    expect([box.left, box.right]).toEqual([list.left + 12, list.right - 12]);
  });
});

describe("the list's scroll", () => {
  const history = Array.from({ length: 100 }, (_, i) => turn(i % 2 ? "assistant" : "user", `${i + 1}번째 ${longLine}`));

  it("opens at the newest of 100 turns and follows each new turn, the thinking bubble and the error", async () => {
    await showChat({ messages: history });
    const atBottom = async () => {
      const s = await listState();
      expect(s.content).toBeGreaterThan(s.height * 5);
      expect(s.top + s.height).toBeGreaterThanOrEqual(s.content - 1);
    };
    await atBottom();
    await setChat({ messages: [...history, turn("user", "새 질문")], sending: true });
    await atBottom();
    const thinking = await rect('[data-part="chat-thinking"]');
    const list = await rect('[data-part="chat-list"]');
    expect(thinking.bottom).toBeLessThanOrEqual(list.bottom);
    await setChat({ sending: false, error: "인터넷 연결을 확인해 주세요." });
    await atBottom();
    expect((await rect('[data-part="chat-error"]')).bottom).toBeLessThanOrEqual(list.bottom);
  });

  it("follows an error line that comes after the answer (a history write that failed)", async () => {
    await showChat({ messages: history });
    await setChat({ messages: [...history, turn("user", "질문"), turn("assistant", "답")], sending: false });
    await setChat({ error: "disk full" });
    const s = await listState();
    expect(s.top + s.height).toBeGreaterThanOrEqual(s.content - 1);
    expect((await rect('[data-part="chat-error"]')).bottom).toBeLessThanOrEqual(
      (await rect('[data-part="chat-list"]')).bottom,
    );
  });
});

describe("the input", () => {
  it("takes at most 8,000 characters of a long paste", async () => {
    await showChat({});
    await page.focus('[data-part="chat-panel"] input');
    await page.keyboard.insertText("붙여넣기 ".repeat(14_000));
    expect(await page.$eval('[data-part="chat-panel"] input', (input) => (input as HTMLInputElement).value)).toBe(
      "붙여넣기 ".repeat(1600),
    );
  });
});
