// The settings window's screen in a real browser: its sizes, its own scrolling, real keyboard and
// pointer input on its controls, and the engine's confirmation prompt.
import { beforeEach, describe, expect, it } from "vitest";
import { pageTest } from "../testing";

const { page, load, rect, rects, style, computed } = pageTest({ viewport: { width: 920, height: 660 } });

/** Loads the page afresh (new stores) and starts the screen over a shell holding `files`. */
async function open(files: Record<string, Record<string, unknown>> = {}, viewport = { width: 920, height: 660 }) {
  await page.setViewportSize(viewport);
  await load("settings");
  await page.evaluate((f) => window.settingsHarness.start(f), files);
  await page.getByText("Tovu 설정").waitFor();
}

async function stored(): Promise<Record<string, any>> {
  await page.evaluate(() => window.settingsHarness.flush());
  return page.evaluate(
    () => (window.settingsHarness.content("settings.json")?.settings ?? {}) as Record<string, unknown>,
  );
}

const tab = (name: string) => page.getByRole("button", { name, exact: true }).click();
const rowText = (text: string) => page.locator("label > span", { hasText: text });
const width = (selector: string) => page.$eval(selector, (element) => element.getBoundingClientRect().width);

describe("settings window layout", () => {
  it("has a 176 px tab column, 208 px inputs, a 448 px section and a 512 px alarm section", async () => {
    await open();
    expect(await width("nav")).toBe(176);
    expect(await width("main section")).toBe(448);
    await tab("Character");
    expect(await width('input[type="text"]')).toBe(208);
    await tab("Alarms");
    expect(await width("main section")).toBe(512);
  });

  it("lays a row out on one line: 14 px slate-600 text on the left, the control on the right, 8 px above and below", async () => {
    await open();
    await tab("Character");
    // The name row: its text and a 208 px input in a 448 px section leave the row's gap to spare.
    const row = await rect("main label");
    const [text] = await rects("main label > span");
    const control = await rect("main label > input");
    expect(text!.left).toBe(row.left);
    expect(control.right).toBe(row.right);
    expect(row.width).toBe(448);
    expect(row.height).toBe(control.height + 16);
    expect(text!.top + text!.height / 2).toBeCloseTo(control.top + control.height / 2, 0);
    expect(await style("main label > span", "font-size")).toBe("14px");
    expect(await style("main label > span", "color")).toBe(await computed("oklch(44.6% 0.043 257.281)"));
    // A text too long for the line keeps 16 px to its control.
    await page.$eval("main label > span", (span) => {
      span.textContent = "긴 글자 ".repeat(40);
    });
    const [long] = await rects("main label > span");
    const pushed = await rect("main label > input");
    expect(pushed.left - long!.right).toBe(16);
  });

  it("scrolls its content panel on its own while the page stays one screen high", async () => {
    const alarms = Array.from({ length: 20 }, (_, i) => ({
      id: `a${i}`,
      time: `${String(i).padStart(2, "0")}:00`,
      message: "",
      repeat: "daily",
      enabled: true,
    }));
    await open({ "alarms.json": { alarms } }, { width: 700, height: 300 });
    await tab("Alarms");
    const main = await page.$eval("main", (element) => ({
      scrollHeight: element.scrollHeight,
      clientHeight: element.clientHeight,
      overflowY: getComputedStyle(element).overflowY,
    }));
    expect(main.overflowY).toBe("auto");
    expect(main.scrollHeight).toBeGreaterThan(main.clientHeight);
    expect(main.clientHeight).toBeLessThanOrEqual(300);
    // The tab column stays in view while the panel scrolls.
    await page.mouse.move(400, 150);
    await page.mouse.wheel(0, 2000);
    await page.waitForFunction(() => document.querySelector("main")!.scrollTop > 0);
    expect(await page.$eval("nav", (element) => element.getBoundingClientRect().top)).toBe(0);
    await page.getByText("19:00").waitFor({ state: "visible" });
  });
});

describe("settings window input", () => {
  beforeEach(async () => {
    await open();
  });

  it("the size slider moves through twelve positions from 0.6 to 1.15", async () => {
    await tab("Character");
    // A click on the row's text gives the slider the focus.
    await rowText("크기").click();
    await page.keyboard.press("Home");
    expect((await stored()).overlay.scale).toBe(0.6);
    await expect.poll(() => rowText("크기").textContent()).toBe("크기 (60%)");
    const seen = [0.6];
    for (let i = 0; i < 12; i++) {
      await page.keyboard.press("ArrowRight");
      seen.push((await stored()).overlay.scale);
    }
    expect([...new Set(seen)]).toEqual([0.6, 0.65, 0.7, 0.75, 0.8, 0.85, 0.9, 0.95, 1, 1.05, 1.1, 1.15]);
    expect(await rowText("크기").textContent()).toBe("크기 (115%)");
    await page.keyboard.press("End");
    expect((await stored()).overlay.scale).toBe(1.15);
  });

  /** Types `text` one key at a time into the focused field and gives what each key wrote. */
  async function typeKeys(text: string, key: string): Promise<unknown[]> {
    const written: unknown[] = [];
    for (const character of text) {
      await page.keyboard.press(character);
      written.push((await stored()).pomodoro[key]);
    }
    return written;
  }

  it("a number field shows what is typed, key by key, and the value written once it is left", async () => {
    await tab("Focus Timer");
    const focus = page.getByLabel("집중 시간 (분)");
    await rowText("집중 시간 (분)").click();
    expect(await focus.evaluate((input) => input === document.activeElement)).toBe(true);
    await page.keyboard.press("Control+A");
    await page.keyboard.press("Backspace");
    // Emptied, it writes the default and stays empty under the caret.
    expect((await stored()).pomodoro.focusMinutes).toBe(25);
    expect(await focus.inputValue()).toBe("");
    expect(await typeKeys("50", "focusMinutes")).toEqual([5, 50]);
    expect(await focus.inputValue()).toBe("50");

    // Beyond the stepper's range, kept as typed.
    await page.keyboard.press("Control+A");
    expect(await typeKeys("200", "focusMinutes")).toEqual([2, 20, 200]);
    expect(await focus.inputValue()).toBe("200");

    // A sign or a point on its own is no number yet: the default is written and the text stays.
    const breakField = page.getByLabel("휴식 시간 (분)", { exact: true });
    await page.keyboard.press("Tab");
    await page.keyboard.press("Control+A");
    expect(await typeKeys("-3", "breakMinutes")).toEqual([5, -3]);
    expect(await breakField.inputValue()).toBe("-3");
    await page.keyboard.press("Control+A");
    expect(await typeKeys("0.5", "breakMinutes")).toEqual([5, 5, 0.5]);
    expect(await breakField.inputValue()).toBe("0.5");

    // Left empty or at 0, the field shows the default that was written.
    await page.keyboard.press("Control+A");
    await page.keyboard.press("Backspace");
    await page.keyboard.press("Tab");
    expect(await breakField.inputValue()).toBe("5");
    const sets = page.getByLabel("세트 수 (긴 휴식 전)");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Control+A");
    expect(await typeKeys("0", "cyclesBeforeLongBreak")).toEqual([4]);
    expect(await sets.inputValue()).toBe("0");
    await page.keyboard.press("Shift+Tab");
    expect(await sets.inputValue()).toBe("4");
    expect(await focus.inputValue()).toBe("200");
    expect((await stored()).pomodoro).toMatchObject({
      focusMinutes: 200,
      breakMinutes: 5,
      longBreakMinutes: 15,
      cyclesBeforeLongBreak: 4,
    });
  });

  it.each([
    ["집중 시간 (분)", "focusMinutes", 5, 120],
    ["휴식 시간 (분)", "breakMinutes", 1, 60],
    ["긴 휴식 시간 (분)", "longBreakMinutes", 5, 90],
    ["세트 수 (긴 휴식 전)", "cyclesBeforeLongBreak", 1, 12],
  ])("the stepper of %s stops at its ends", async (label, key, min, max) => {
    await tab("Focus Timer");
    await page.getByText(label, { exact: true }).click();
    // At the top, Up does nothing, so the Down after it lands one below the top.
    await page.keyboard.press("Control+A");
    await page.keyboard.type(String(max));
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowDown");
    expect((await stored()).pomodoro[key]).toBe(max - 1);
    await page.keyboard.press("Control+A");
    await page.keyboard.type(String(min));
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowUp");
    expect((await stored()).pomodoro[key]).toBe(min + 1);
  });

  it("a click on a checkbox row's text flips it, on a button row's text presses it", async () => {
    await rowText("클릭 통과 모드 (캐릭터 클릭 불가)").click();
    expect((await stored()).overlay.clickThrough).toBe(true);
    expect(await page.getByLabel("클릭 통과 모드 (캐릭터 클릭 불가)").isChecked()).toBe(true);
    await rowText("캐릭터 위치 초기화").click();
    expect((await stored()).overlay).toMatchObject({ x: -1, y: -1, clickThrough: true });
  });
});

describe("settings window deleting all data", () => {
  const files = {
    "settings.json": { settings: { characterName: "토부" } },
    "stats.json": { "2026-03-02": { focusSeconds: 60, completedCycles: 1 } },
    "alarms.json": { alarms: [{ id: "a", time: "07:30", message: "", repeat: "daily", enabled: true }] },
  };

  it.each([
    ["declined", false],
    ["confirmed", true],
  ])("the engine's prompt, %s", async (_name, accept) => {
    await open(files);
    const before = await page.evaluate(() => window.settingsHarness.files());
    const asked: string[] = [];
    page.once("dialog", (dialog) => {
      asked.push(`${dialog.type()}: ${dialog.message()}`);
      void (accept ? dialog.accept() : dialog.dismiss());
    });
    await page.getByRole("button", { name: "모든 데이터 삭제" }).click();
    await page.evaluate(() => window.settingsHarness.flush());
    expect(asked).toEqual(["confirm: 설정, 통계, 채팅 기록을 모두 삭제할까요?"]);
    const after = await page.evaluate(() => window.settingsHarness.files());
    if (!accept) {
      expect(after).toEqual(before);
      return;
    }
    expect(JSON.parse(after["settings.json"]!)).toEqual({});
    expect(JSON.parse(after["stats.json"]!)).toEqual({});
    expect(after["alarms.json"]).toBe(before["alarms.json"]);
  });
});
