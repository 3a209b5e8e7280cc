// The overlay window takes the pointer only over what it draws that takes the pointer (her figure,
// the bubble, the effect, the bottom bar, the docked chat, the sign-in card; the whole window while
// the menu is open): everywhere else a click reaches the desktop beneath. The page marks those
// elements; their boxes go to the shell as the window's input region whenever they change.
import type { InputRectangle, PlatformWindow } from "../platform";

/** Put on every element whose box takes the pointer. */
export const takesPointerAttribute = "data-takes-pointer";
const marked = `[${takesPointerAttribute}]`;

/** The shell's bounds: at most this many rectangles, each coordinate up to this. */
const maxRectangles = 64;
const maxCoordinate = 16384;

const clamp = (value: number) => Math.min(maxCoordinate, Math.max(0, value));

/** The box in whole CSS pixels that holds `box`, within the shell's bounds; null when it is empty. */
function wholePixels(box: DOMRect): InputRectangle | null {
  const left = clamp(Math.floor(box.left));
  const top = clamp(Math.floor(box.top));
  const right = clamp(Math.ceil(box.right));
  const bottom = clamp(Math.ceil(box.bottom));
  if (right <= left || bottom <= top) return null;
  return { x: left, y: top, width: right - left, height: bottom - top };
}

function enclosing(rects: InputRectangle[]): InputRectangle {
  const left = Math.min(...rects.map((r) => r.x));
  const top = Math.min(...rects.map((r) => r.y));
  const right = Math.max(...rects.map((r) => r.x + r.width));
  const bottom = Math.max(...rects.map((r) => r.y + r.height));
  return { x: left, y: top, width: right - left, height: bottom - top };
}

/** The boxes of the marked elements under `root`, in document order; one box holding them all past the shell's limit. */
export function measureInputRegion(root: ParentNode): InputRectangle[] {
  const rects: InputRectangle[] = [];
  for (const element of root.querySelectorAll(marked)) {
    const rect = wholePixels(element.getBoundingClientRect());
    if (rect) rects.push(rect);
  }
  return rects.length > maxRectangles ? [enclosing(rects)] : rects;
}

/**
 * Keeps the window's input region on the marked elements under `root`: measured again when the tree
 * changes (elements come and go, classes and styles change), when a marked element changes size and
 * when the window does, at most once per task, and sent only when it differs from the last one sent.
 * Nothing runs while nothing changes. Returns the stop; the region last sent stays.
 */
export function followInputRegion(window: PlatformWindow, root: Element): () => void {
  let sent: string | null = null;
  let pending = false;
  let stopped = false;
  const sized = new Set<Element>();

  const resizes = new ResizeObserver(() => schedule());
  // Every marked element is watched for its size: an image that loads or a text that wraps moves no node.
  const watchSizes = () => {
    const now = new Set(root.querySelectorAll(marked));
    for (const element of sized) if (!now.has(element)) resizes.unobserve(element);
    for (const element of now) if (!sized.has(element)) resizes.observe(element);
    sized.clear();
    for (const element of now) sized.add(element);
  };

  const update = () => {
    pending = false;
    if (stopped) return;
    watchSizes();
    const region = measureInputRegion(root);
    const text = JSON.stringify(region);
    if (text === sent) return;
    sent = text;
    window.setInputRegion(region).catch(() => {
      // Sent again at the next change.
      if (sent === text) sent = null;
    });
  };
  function schedule() {
    if (pending || stopped) return;
    pending = true;
    queueMicrotask(update);
  }

  const mutations = new MutationObserver(schedule);
  mutations.observe(root, { subtree: true, childList: true, attributes: true, characterData: true });
  globalThis.addEventListener("resize", schedule);
  schedule();

  return () => {
    stopped = true;
    mutations.disconnect();
    resizes.disconnect();
    globalThis.removeEventListener("resize", schedule);
  };
}
