// The page tests' browser: Debian's chromium driven by playwright-core, one per test file, on a harness
// page that the page server (overlay/view/pageServer.ts) built and serves; and the probes that read what
// the browser laid out and computed.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium, type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll, inject } from "vitest";

/** The harness pages, each with the global its script defines once the page is ready. */
const harnesses = {
  overlay: { url: () => inject("harnessUrl"), ready: "tovuHarness" },
  settings: { url: () => inject("settingsHarnessUrl"), ready: "settingsHarness" },
} as const;

export type HarnessName = keyof typeof harnesses;

export interface PageTestOptions {
  viewport: { width: number; height: number };
  locale?: string;
  /** The harness loaded once before the file's first test; without it, tests load one with `load`. */
  harness?: HarnessName;
}

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
  width: number;
  height: number;
}

export interface PageTest {
  /** The file's page; it forwards to the browser's page once the browser has started. */
  page: Page;
  /** Loads a harness page afresh (new stores) and waits until its script is ready. */
  load(harness: HarnessName): Promise<void>;
  /** The element's box in the viewport. */
  rect(selector: string): Promise<Box>;
  /** The box of every element the selector finds. */
  rects(selector: string): Promise<Box[]>;
  /** The element's computed value of a CSS property. */
  style(selector: string, property: string): Promise<string>;
  /** How the browser computes a colour written in the style sheet's own terms. */
  computed(css: string): Promise<string>;
  /**
   * The pixels of a screenshot (the whole page, or the clip), RGBA row by row in CSS pixels; with
   * `omitBackground`, without the browser's own white behind the page.
   */
  pixels(options?: { clip?: Box; omitBackground?: boolean }): Promise<Pixels>;
}

export interface Pixels {
  width: number;
  height: number;
  data: number[];
}

/** No background work of the browser's own: no network, no component updates, no sync. */
const chromiumArgs = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/**
 * Starts chromium before the test file's first test (with a fresh profile) and closes it after its last;
 * call it at the top of the file.
 */
export function pageTest(options: PageTestOptions): PageTest {
  let userDataDir: string | undefined;
  let context: BrowserContext | undefined;
  let current: Page | undefined;

  const started = (): Page => {
    if (!current) throw new Error("the page is used before the browser has started (beforeAll)");
    return current;
  };
  // Tests keep `page` at module level and use it after the browser is up.
  const page = new Proxy({} as Page, {
    get(_target, key) {
      const real = started();
      const value: unknown = Reflect.get(real, key, real);
      return typeof value === "function" ? value.bind(real) : value;
    },
  });

  const load = async (harness: HarnessName) => {
    const { url, ready } = harnesses[harness];
    await started().goto(url());
    await started().waitForFunction((name) => window[name] !== undefined, ready);
  };

  beforeAll(async () => {
    userDataDir = await mkdtemp(join(tmpdir(), "tovu-chromium-"));
    context = await chromium.launchPersistentContext(userDataDir, {
      executablePath: "/usr/bin/chromium",
      headless: true,
      args: chromiumArgs,
      viewport: options.viewport,
      ...(options.locale ? { locale: options.locale } : {}),
    });
    current = context.pages()[0] ?? (await context.newPage());
    if (options.harness) await load(options.harness);
  });

  afterAll(async () => {
    await context?.close();
    if (userDataDir) await rm(userDataDir, { recursive: true, force: true });
  });

  return {
    page,
    load,
    rect: (selector) =>
      started().$eval(selector, (element) => {
        const r = element.getBoundingClientRect();
        return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
      }),
    rects: (selector) =>
      started().$$eval(selector, (elements) =>
        elements.map((element) => {
          const r = element.getBoundingClientRect();
          return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
        }),
      ),
    style: (selector, property) =>
      started().$eval(selector, (element, name) => getComputedStyle(element).getPropertyValue(name), property),
    computed: (css) =>
      started().evaluate((value) => {
        const probe = document.createElement("div");
        probe.style.color = value;
        document.body.append(probe);
        const result = getComputedStyle(probe).color;
        probe.remove();
        return result;
      }, css),
    pixels: async ({ clip, omitBackground = false } = {}) => {
      const png = await started().screenshot({
        omitBackground,
        scale: "css",
        ...(clip ? { clip: { x: clip.left, y: clip.top, width: clip.width, height: clip.height } } : {}),
      });
      return started().evaluate(async (data) => {
        const image = new Image();
        image.src = `data:image/png;base64,${data}`;
        await image.decode();
        const canvas = document.createElement("canvas");
        canvas.width = image.width;
        canvas.height = image.height;
        const paint = canvas.getContext("2d")!;
        paint.drawImage(image, 0, 0);
        return {
          width: image.width,
          height: image.height,
          data: [...paint.getImageData(0, 0, image.width, image.height).data],
        };
      }, png.toString("base64"));
    },
  };
}
