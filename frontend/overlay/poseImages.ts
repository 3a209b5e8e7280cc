// Pose pictures at the size they are drawn. A pose file is 1024 x 1536; drawn in a box 400 px high it
// is still held decoded at its full size, 6 MB a pose, and every repaint (two a blink) scales it down
// again. Each pose is therefore decoded once, scaled to the largest box the settings offer in device
// pixels, and kept as a small PNG behind a blob: address: a pose costs what it shows and a repaint
// scales next to nothing. A pose whose first copy is on its way is not drawn for a moment (its file,
// once drawn, would stay decoded at full size); after that moment, and wherever the browser cannot
// make a copy, it is drawn from its own file.
//
// Each copy also comes with its soft shadow drawn once into a picture of its own, laid under the pose:
// the style sheet's drop shadow, a filter, would blur the pose's outline again on every repaint.
import { boxHeight, type PoseShadow } from "./view";

/**
 * The shadow as the style sheet's `drop-shadow-xl` draws it, in CSS pixels: 0 9px 7px at 10 % black.
 * A drop-shadow filter's blur length is the standard deviation of its Gaussian (as in the filter's
 * SVG form, feGaussianBlur's stdDeviation; both WebKit and Chromium draw it so), where a canvas
 * shadow's blur is twice the deviation.
 */
export const poseShadowOffsetY = 9;
export const poseShadowDeviation = 7;
export const poseShadowColour = "rgba(0, 0, 0, 0.1)";

/** Where a shadow picture lies over its pose's box, in per cent of the box's width and height. */
export type ShadowBox = Omit<PoseShadow, "url">;

/** A copy of a pose and, when one could be drawn, its shadow. */
export interface PoseCopy {
  pose: Blob;
  shadow?: { blob: Blob; box: ShadowBox } | null;
}

/**
 * Makes a copy of the picture at `url`, `height` pixels high with its proportions kept, and its shadow
 * for a copy drawn at `density` copy pixels a CSS pixel; null when it cannot.
 */
export type ScalePose = (url: string, height: number, density: number) => Promise<PoseCopy | null>;

/** The pictures' own height: copies are never made larger. */
export const poseFileHeight = 1536;
/** The largest scale the settings window offers. */
export const largestOfferedScale = 1.15;

/** Device pixels of the copies: the box at the larger of the scale and the largest offered one, never above the file's own. */
export function poseCopyHeight(scale: number, pixelRatio: number): number {
  const ratio = Number.isFinite(pixelRatio) && pixelRatio > 0 ? pixelRatio : 1;
  return Math.min(poseFileHeight, Math.ceil(boxHeight(Math.max(scale, largestOfferedScale)) * ratio));
}

/** Copy pixels a CSS pixel, for copies `height` pixels high drawn in the box of this scale. */
export function poseCopyDensity(scale: number, height: number): number {
  return height / boxHeight(scale);
}

/** How long a pose waits for its first copy before it is drawn from its own file. */
export const firstCopyWaitMs = 1500;

/**
 * The room a shadow needs around a picture, in its pixels at `density` a CSS pixel: the Gaussian
 * fades out within three standard deviations; the offset moves it down.
 */
export function shadowMargins(density: number): { left: number; top: number; right: number; bottom: number } {
  const reach = Math.ceil(3 * poseShadowDeviation * density) + 1;
  const offset = Math.ceil(poseShadowOffsetY * density);
  return {
    left: reach,
    right: reach,
    top: Math.max(0, reach - Math.floor(poseShadowOffsetY * density)),
    bottom: reach + offset,
  };
}

/**
 * Draws the shadow of `picture` alone (not the picture) on a canvas with room around it. A canvas
 * shadow's blur and offset are in canvas pixels whatever the transform: so both are the CSS values
 * times the density. The picture itself is drawn far outside the canvas and only its shadow is
 * brought back in.
 */
export function drawShadow(
  canvas: HTMLCanvasElement,
  picture: CanvasImageSource,
  width: number,
  height: number,
  density: number,
): ShadowBox | null {
  const room = shadowMargins(density);
  canvas.width = width + room.left + room.right;
  canvas.height = height + room.top + room.bottom;
  const context = canvas.getContext("2d");
  if (!context) return null;
  const away = canvas.width + width;
  context.shadowColor = poseShadowColour;
  context.shadowBlur = 2 * poseShadowDeviation * density;
  context.shadowOffsetX = away;
  context.shadowOffsetY = poseShadowOffsetY * density;
  context.drawImage(picture, room.left - away, room.top, width, height);
  return {
    left: (-room.left / width) * 100,
    top: (-room.top / height) * 100,
    width: (canvas.width / width) * 100,
    height: (canvas.height / height) * 100,
  };
}

export interface PoseImages {
  /**
   * What to draw for a pose's address: its copy once there is one; nothing ("") while its first copy
   * is on its way, for at most `firstCopyWaitMs`; else the address itself.
   */
  resolve(url: string): string;
  /** The shadow picture of the copy `resolve` gives for the address; null where the pose has none of its own. */
  shadow(url: string): PoseShadow | null;
  /**
   * Makes copies `height` device pixels high of the pictures, with their shadows for copies drawn at
   * `density` copy pixels a CSS pixel, one after the other in the order given; each copy that becomes
   * ready is announced through the change callback. Asking again for the height and density in hand
   * changes nothing; another one starts over.
   */
  prepare(urls: readonly string[], height: number, density?: number): void;
  /** Stops the work in hand and lets every copy go. */
  stop(): void;
}

function encode(canvas: HTMLCanvasElement): Promise<Blob | null> {
  return new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
}

/** The browser's own scaler: fetch, decode with a resize, encode as PNG. Null where the page lacks the means. */
export function browserScaler(): ScalePose | null {
  if (typeof createImageBitmap !== "function" || typeof document === "undefined") return null;
  const probe = document.createElement("canvas");
  if (typeof probe.toBlob !== "function") return null;
  return async (url, height, density) => {
    const response = await fetch(url);
    if (!response.ok) return null;
    const bitmap = await createImageBitmap(await response.blob(), { resizeHeight: height, resizeQuality: "high" });
    const canvas = document.createElement("canvas");
    try {
      canvas.width = bitmap.width;
      canvas.height = bitmap.height;
      const context = canvas.getContext("2d");
      if (!context) return null;
      context.drawImage(bitmap, 0, 0);
      const pose = await encode(canvas);
      if (!pose) return null;
      // A pose without a shadow of its own keeps the style sheet's.
      const box = drawShadow(canvas, bitmap, bitmap.width, bitmap.height, density);
      const shadow = box && (await encode(canvas));
      return { pose, shadow: shadow && box ? { blob: shadow, box } : null };
    } finally {
      bitmap.close();
      // The canvas's pixels go now rather than at the next collection.
      canvas.width = 0;
      canvas.height = 0;
    }
  };
}

export interface PoseImagesOptions {
  /** Called after each copy that became ready, and when the wait for first copies ends. */
  onChange: () => void;
  /** How copies are made; null makes none. */
  scale?: ScalePose | null;
  createUrl?: (blob: Blob) => string;
  revokeUrl?: (url: string) => void;
}

interface Copy {
  height: number;
  density: number;
  url: string;
  shadow: PoseShadow | null;
}

export function createPoseImages({
  onChange,
  scale = browserScaler(),
  createUrl = (blob) => URL.createObjectURL(blob),
  revokeUrl = (url) => URL.revokeObjectURL(url),
}: PoseImagesOptions): PoseImages {
  const copies = new Map<string, Copy>();
  // Poses of the run in hand whose copy is not made yet; drawn as nothing while `waiting`.
  const pending = new Set<string>();
  let waiting = false;
  let waitTimer: ReturnType<typeof setTimeout> | null = null;
  let height = 0;
  let density = 0;
  let run = 0;

  const endWait = () => {
    if (waitTimer !== null) clearTimeout(waitTimer);
    waitTimer = null;
    waiting = false;
  };

  const letGo = (copy: Copy) => {
    revokeUrl(copy.url);
    if (copy.shadow) revokeUrl(copy.shadow.url);
  };

  const keep = (url: string, copyHeight: number, copyDensity: number, made: PoseCopy) => {
    const old = copies.get(url);
    const shadow = made.shadow ? { ...made.shadow.box, url: createUrl(made.shadow.blob) } : null;
    copies.set(url, { height: copyHeight, density: copyDensity, url: createUrl(made.pose), shadow });
    if (old) letGo(old);
    onChange();
  };

  return {
    resolve: (url) => copies.get(url)?.url ?? (waiting && pending.has(url) ? "" : url),
    shadow: (url) => copies.get(url)?.shadow ?? null,
    prepare(urls, wanted, wantedDensity = 1) {
      if (!scale || (wanted === height && wantedDensity === density)) return;
      height = wanted;
      density = wantedDensity;
      const mine = ++run;
      const todo = [...new Set(urls)].filter((url) => {
        const copy = copies.get(url);
        return url !== "" && (copy?.height !== wanted || copy.density !== wantedDensity);
      });
      pending.clear();
      // Only poses without any copy wait; one with a copy at another size shows that meanwhile.
      for (const url of todo) if (!copies.has(url)) pending.add(url);
      endWait();
      if (pending.size > 0) {
        waiting = true;
        waitTimer = setTimeout(() => {
          endWait();
          onChange();
        }, firstCopyWaitMs);
      }
      void (async () => {
        for (const url of todo) {
          if (mine !== run) return;
          // A failure draws the pose from its own file.
          const made = await scale(url, wanted, wantedDensity).catch(() => null);
          if (mine !== run) return;
          pending.delete(url);
          if (made) keep(url, wanted, wantedDensity, made);
          else if (waiting) onChange();
        }
      })();
    },
    stop() {
      run++;
      height = 0;
      density = 0;
      endWait();
      pending.clear();
      for (const copy of copies.values()) letGo(copy);
      copies.clear();
    },
  };
}
