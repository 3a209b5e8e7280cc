// The overlay's input region in a real browser: the boxes of what takes the pointer, kept in step as
// the bubble, the effect, the docked chat and the menu come and go, and nothing sent (and no frame
// asked for) while nothing changes.
import { beforeAll, describe, expect, it } from "vitest";
import type { InputRectangle } from "../platform";
import { pageTest, type Box } from "../testing";
import type { HarnessScene } from "./view/pageHarness";

const { page, rect } = pageTest({ viewport: { width: 360, height: 600 }, harness: "overlay" });
const pose = "/fixture/pose.svg";
const effect = "/fixture/effect.svg";

async function show(scene: HarnessScene, width = 360) {
  await page.setViewportSize({ width, height: 600 });
  await page.evaluate((s) => window.tovuHarness.show(s), scene);
  await page.evaluate(async () => {
    await document.fonts.ready;
    await Promise.all([...document.images].map((image) => image.decode().catch(() => undefined)));
  });
}

/** The region the page sent last, once it holds `count` rectangles. */
async function region(count: number): Promise<InputRectangle[]> {
  await page.waitForFunction((n) => window.tovuHarness.regions.at(-1)?.length === n, count);
  return page.evaluate(() => window.tovuHarness.regions.at(-1)!);
}

/** The element's box in whole pixels, grown outwards. */
function whole(box: Box): InputRectangle {
  const x = Math.floor(box.left);
  const y = Math.floor(box.top);
  return { x, y, width: Math.ceil(box.right) - x, height: Math.ceil(box.bottom) - y };
}

function covers(rects: InputRectangle[], x: number, y: number): boolean {
  return rects.some((r) => x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height);
}

beforeAll(async () => {
  await page.evaluate(() => window.tovuHarness.followRegion());
});

describe("the overlay's input region", () => {
  it("is her picture and the bottom bar, and grows by the bubble and the effect while they are drawn", async () => {
    await show({ poseUrl: pose, scale: 1 });
    const standing = await region(2);
    expect(standing).toEqual([whole(await rect('img[alt="Tovu"]')), whole(await rect('[data-part="bottom-bar"]'))]);
    expect(standing[0]).toMatchObject({ y: 600 - 48 - 400, height: 400 });
    // Beside and above her nothing takes the pointer.
    for (const [x, y] of [
      [10, 10],
      [350, 10],
      [10, 590],
      [180, 100],
    ] as const)
      expect(covers(standing, x, y), `${x}, ${y}`).toBe(false);

    await show({ poseUrl: pose, scale: 1, bubble: { text: "안녕하세요!", pinned: false }, effectUrl: effect });
    expect(await region(4)).toEqual([
      whole(await rect('img[alt="Tovu"]')),
      whole(await rect('[data-part="bubble-holder"]')),
      whole(await rect('[data-part="effect"]')),
      whole(await rect('[data-part="bottom-bar"]')),
    ]);

    await show({ poseUrl: pose, scale: 0.6 });
    const small = await region(2);
    expect(small[0]).toMatchObject({ y: 600 - 48 - 240, height: 240 });
  });

  it("takes the docked chat panel in at 700 px, and the whole window while the menu is open", async () => {
    await show({ poseUrl: pose, scale: 1, chatOpen: true }, 700);
    const docked = await region(3);
    expect(docked[2]).toEqual({ x: 360, y: 0, width: 340, height: 600 });

    await show({ poseUrl: pose, scale: 1, menu: { x: 20, y: 20 } });
    const withMenu = await region(3);
    expect(withMenu[0]).toEqual({ x: 0, y: 0, width: 360, height: 600 });

    await show({ poseUrl: pose, scale: 1 });
    expect(await region(2)).not.toContainEqual({ x: 0, y: 0, width: 360, height: 600 });
  });

  it("sends nothing and asks for no frame while nothing changes", async () => {
    await show({ poseUrl: pose, scale: 1 });
    await region(2);
    const { sent, frames } = await page.evaluate(async () => {
      // Let the last render's effects run first.
      await new Promise((done) => setTimeout(done, 300));
      let frames = 0;
      const request = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (callback) => {
        frames++;
        return request(callback);
      };
      const before = window.tovuHarness.regions.length;
      await new Promise((done) => setTimeout(done, 1000));
      window.requestAnimationFrame = request;
      return { sent: window.tovuHarness.regions.length - before, frames };
    });
    expect({ sent, frames }).toEqual({ sent: 0, frames: 0 });

    // The same scene drawn again sends nothing either: the region did not change.
    const before = await page.evaluate(() => window.tovuHarness.regions.length);
    await show({ poseUrl: pose, scale: 1 });
    await page.evaluate(() => new Promise((done) => setTimeout(done, 200)));
    expect(await page.evaluate(() => window.tovuHarness.regions.length)).toBe(before);
  });
});
