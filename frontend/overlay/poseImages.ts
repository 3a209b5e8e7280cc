// Pose and effect pictures at the size they are drawn. A pose file is 1024 x 1536; drawn in a box 400 px high it
// is still held decoded at its full size, 6 MB a pose, and every repaint (two a blink) scales it down
// again. Each pose is therefore scaled once to the largest box the settings offer in device pixels and
// kept as a small PNG behind a blob: address: a pose costs what it shows and a repaint scales next to
// nothing. The shell makes the copies (the picture's address with "?height=N"): however the page
// scales a picture itself, the engine keeps buffers of the file's full size afterwards. A pose whose
// first copy is on its way is not drawn for a moment (its file, once drawn, would stay decoded at full
// size); after that moment, and wherever no copy can be had, it is drawn from its own file. The effect
// pictures (1024 x 1024, drawn 64 px high) get copies the same way, at the effect's largest offered size.
import { boxHeight, effectBox } from "./view";

/** Makes a copy of the picture at `url`, `height` pixels high with its proportions kept; null when it cannot. */
export type ScalePose = (url: string, height: number) => Promise<Blob | null>;

/** The pictures' own height: copies are never made larger. */
export const poseFileHeight = 1536;
/** The largest scale the settings window offers. */
export const largestOfferedScale = 1.15;

/** Device pixels of the copies: the box at the larger of the scale and the largest offered one, never above the file's own. */
export function poseCopyHeight(scale: number, pixelRatio: number): number {
  const ratio = Number.isFinite(pixelRatio) && pixelRatio > 0 ? pixelRatio : 1;
  return Math.min(poseFileHeight, Math.ceil(boxHeight(Math.max(scale, largestOfferedScale)) * ratio));
}

/** The effect pictures' own height. */
export const effectFileHeight = 1024;

/** Device pixels of the effect copies: the effect at the larger of the scale and the largest offered one. */
export function effectCopyHeight(scale: number, pixelRatio: number): number {
  const ratio = Number.isFinite(pixelRatio) && pixelRatio > 0 ? pixelRatio : 1;
  return Math.min(effectFileHeight, Math.ceil(effectBox(Math.max(scale, largestOfferedScale)).size * ratio));
}

/** How long a pose waits for its first copy before it is drawn from its own file. */
export const firstCopyWaitMs = 1500;

export interface PoseImages {
  /**
   * What to draw for a pose's address: its copy once there is one; nothing ("") while its first copy
   * is on its way, for at most `firstCopyWaitMs`; else the address itself.
   */
  resolve(url: string): string;
  /**
   * Makes copies `height` device pixels high of the pictures, one after the other in the order given;
   * each copy that becomes ready is announced through the change callback. Asking again for the height
   * in hand changes nothing; another height starts over.
   */
  prepare(urls: readonly string[], height: number): void;
  /** Stops the work in hand and lets every copy go. */
  stop(): void;
}

/**
 * The shell's copy of the picture at `url`, `height` pixels high: the same address with the height asked in
 * its query. Null on a page the shell does not serve (its own scheme is "tovu:").
 */
export function shellScaler(protocol = globalThis.location?.protocol): ScalePose | null {
  if (typeof fetch !== "function" || protocol !== "tovu:") return null;
  return async (url, height) => {
    const response = await fetch(`${url}?height=${height}`);
    return response.ok ? await response.blob() : null;
  };
}

/**
 * The browser's own scaler: fetch, decode with a resize, encode as PNG. Null where the page lacks the means.
 * For pages without the shell (the view's harness); in the shell it leaves full-size buffers behind.
 */
export function browserScaler(): ScalePose | null {
  if (typeof createImageBitmap !== "function" || typeof document === "undefined") return null;
  const probe = document.createElement("canvas");
  if (typeof probe.toBlob !== "function") return null;
  return async (url, height) => {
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
      return await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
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

export function createPoseImages({
  onChange,
  scale = shellScaler(),
  createUrl = (blob) => URL.createObjectURL(blob),
  revokeUrl = (url) => URL.revokeObjectURL(url),
}: PoseImagesOptions): PoseImages {
  const copies = new Map<string, { height: number; url: string }>();
  // Poses of the run in hand whose copy is not made yet; drawn as nothing while `waiting`.
  const pending = new Set<string>();
  let waiting = false;
  let waitTimer: ReturnType<typeof setTimeout> | null = null;
  let height = 0;
  let run = 0;

  const endWait = () => {
    if (waitTimer !== null) clearTimeout(waitTimer);
    waitTimer = null;
    waiting = false;
  };

  const keep = (url: string, copyHeight: number, blob: Blob) => {
    const old = copies.get(url);
    copies.set(url, { height: copyHeight, url: createUrl(blob) });
    if (old) revokeUrl(old.url);
    onChange();
  };

  return {
    resolve: (url) => copies.get(url)?.url ?? (waiting && pending.has(url) ? "" : url),
    prepare(urls, wanted) {
      if (!scale || wanted === height) return;
      height = wanted;
      const mine = ++run;
      const todo = [...new Set(urls)].filter((url) => url !== "" && copies.get(url)?.height !== wanted);
      pending.clear();
      // Only poses without any copy wait; one with a copy at another height shows that meanwhile.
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
          const blob = await scale(url, wanted).catch(() => null);
          if (mine !== run) return;
          pending.delete(url);
          if (blob) keep(url, wanted, blob);
          else if (waiting) onChange();
        }
      })();
    },
    stop() {
      run++;
      height = 0;
      endWait();
      pending.clear();
      for (const copy of copies.values()) revokeUrl(copy.url);
      copies.clear();
    },
  };
}
