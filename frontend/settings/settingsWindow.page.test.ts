// The settings window's screen in a real browser: its sizes, its own scrolling, real keyboard and
// pointer input on its controls, and the engine's confirmation prompt.
import { beforeEach, describe, expect, it } from "vitest";
import { pageTest } from "../testing";

const { page, load } = pageTest({ viewport: { width: 920, height: 660 } });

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

  it("a number field typed into: emptied shows its default, 200 is kept, 0 sets writes 4", async () => {
    await tab("Focus Timer");
    const focus = page.getByLabel("집중 시간 (분)");
    await rowText("집중 시간 (분)").click();
    expect(await focus.evaluate((input) => input === document.activeElement)).toBe(true);
    await page.keyboard.press("Control+A");
    await page.keyboard.press("Backspace");
    expect((await stored()).pomodoro.focusMinutes).toBe(25);
    expect(await focus.inputValue()).toBe("25");

    await page.keyboard.press("Control+A");
    await page.keyboard.type("200");
    expect((await stored()).pomodoro.focusMinutes).toBe(200);
    expect(await focus.inputValue()).toBe("200");

    // Typed one key at a time, a decimal keeps its point while it is being written.
    await page.keyboard.press("Control+A");
    await page.keyboard.type("7.5");
    expect((await stored()).pomodoro.focusMinutes).toBe(7.5);
    expect(await focus.inputValue()).toBe("7.5");

    const sets = page.getByLabel("세트 수 (긴 휴식 전)");
    await sets.fill("0");
    expect((await stored()).pomodoro.cyclesBeforeLongBreak).toBe(4);
    expect(await sets.inputValue()).toBe("4");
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
