// The timer pill in a real browser: the pause sign drawn from the page's own face, in the text's
// colour, and pause and resume in one place.
import { describe, expect, it } from "vitest";
import { pageTest } from "../testing";

const { page, rect, pixels } = pageTest({ viewport: { width: 360, height: 600 }, harness: "overlay" });

const toggle = '[data-status] > button[title="일시정지"], [data-status] > button[title="재개"]';

async function startRun() {
  await page.evaluate(() => window.tovuHarness.show({ poseUrl: "/fixture/pose.svg", scale: 1 }));
  // A run left by an earlier case ends first.
  if (await page.$('[title="종료"]')) await page.click('[title="종료"]');
  await page.click("text=집중 시작");
  await page.waitForSelector('[data-status="focus"]');
  await page.evaluate(() => document.fonts.ready);
}

/**
 * The element's pixels: how many are near white, in which columns, and how many are neither the
 * pill's colour, nor white, nor a blend of the two.
 */
async function inks(selector: string): Promise<{ white: number; foreign: number; columns: number[] }> {
  const { width, data } = await pixels({ clip: await rect(selector) });
  // The pill's own colour: the commonest one in the box.
  const counts = new Map<number, number>();
  for (let i = 0; i < data.length; i += 4) {
    const key = (data[i]! << 16) | (data[i + 1]! << 8) | data[i + 2]!;
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  const pill = [...counts].sort((a, b) => b[1] - a[1])[0]![0];
  const [pr, pg, pb] = [pill >> 16, (pill >> 8) & 255, pill & 255];
  let white = 0;
  let foreign = 0;
  const columns = new Set<number>();
  for (let i = 0; i < data.length; i += 4) {
    const [r, g, b] = [data[i]!, data[i + 1]!, data[i + 2]!];
    if (Math.min(r, g, b) > 200) {
      white++;
      columns.add((i / 4) % width);
    }
    // White text on the pill: each pixel lies between the two, every channel the same part of the
    // way (a colour emoji's orange or grey-blue square does not).
    const part = (c: number, p: number) => (c - p) / (255 - p);
    if (r < pr - 24 || Math.abs(part(g, pg) - part(b, pb)) > 0.2) foreign++;
  }
  return { white, foreign, columns: [...columns].sort((a, b) => a - b) };
}

describe("the running pill's pause button", () => {
  it("shows the text ⏸ as two white bars, not a box or a colour picture", async () => {
    await startRun();
    expect(await page.$eval('[title="일시정지"]', (b) => b.textContent)).toBe("\u23F8");
    const { white, foreign, columns } = await inks('[title="일시정지"]');
    expect(foreign).toBe(0);
    expect(white).toBeGreaterThan(10);
    // Two runs of white columns with a gap between them.
    const runs = columns.reduce<number[][]>((all, x) => {
      const last = all[all.length - 1];
      if (last && x === last[last.length - 1]! + 1) last.push(x);
      else all.push([x]);
      return all;
    }, []);
    expect(runs).toHaveLength(2);
  });

  it("keeps its place and width when it turns into resume and back", async () => {
    await startRun();
    const running = await rect(toggle);
    await page.click('[title="일시정지"]');
    await page.waitForSelector('[data-status="paused"]');
    const paused = await rect(toggle);
    expect([paused.left, paused.width]).toEqual([running.left, running.width]);
    // A second press at the same spot resumes.
    await page.mouse.click(running.left + running.width / 2, running.top + running.height / 2);
    await page.waitForSelector('[data-status="focus"]');
  });
});
