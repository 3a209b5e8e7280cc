import { describe, expect, it, vi } from "vitest";
import {
  createPoseImages,
  firstCopyWaitMs,
  poseCopyDensity,
  poseCopyHeight,
  type PoseCopy,
  type ScalePose,
} from "./poseImages";

/** A scaler whose every call waits until the test finishes it. */
function heldScaler() {
  const calls: {
    url: string;
    height: number;
    density: number;
    finish: (copy: PoseCopy | null) => void;
    fail: () => void;
  }[] = [];
  const scale: ScalePose = (url, height, density) =>
    new Promise((resolve, reject) => {
      calls.push({ url, height, density, finish: resolve, fail: () => reject(new Error("decode failed")) });
    });
  return { calls, scale };
}

function setUp(scale: ScalePose | null) {
  const onChange = vi.fn();
  let next = 0;
  const revoked: string[] = [];
  const images = createPoseImages({
    onChange,
    scale,
    createUrl: () => `blob:copy-${++next}`,
    revokeUrl: (url) => void revoked.push(url),
  });
  return { images, onChange, revoked };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const png = (): PoseCopy => ({ pose: new Blob(["png"], { type: "image/png" }) });
const shadowBox = { left: -5, top: -1, width: 110, height: 106 };
const withShadow = (): PoseCopy => ({ ...png(), shadow: { blob: new Blob(["shadow"]), box: shadowBox } });

describe("pose copies", () => {
  it("draws nothing for a pose until its first copy is ready, making copies one after the other", async () => {
    const { calls, scale } = heldScaler();
    const { images, onChange } = setUp(scale);
    images.prepare(["/a.png", "/b.png", "/a.png"], 460);
    await settle();
    expect(calls.map((c) => [c.url, c.height])).toEqual([["/a.png", 460]]);
    expect(images.resolve("/a.png")).toBe("");
    // A picture not asked for is drawn from its file.
    expect(images.resolve("/other.png")).toBe("/other.png");

    calls[0]!.finish(png());
    await settle();
    expect(images.resolve("/a.png")).toBe("blob:copy-1");
    expect(images.resolve("/b.png")).toBe("");
    expect(onChange).toHaveBeenCalledTimes(1);
    // The same picture named twice is copied once.
    expect(calls.map((c) => c.url)).toEqual(["/a.png", "/b.png"]);

    calls[1]!.finish(png());
    await settle();
    expect(images.resolve("/b.png")).toBe("blob:copy-2");
    expect(calls).toHaveLength(2);
  });

  it("draws a pose from its own file at once when its copy fails, and goes on with the next", async () => {
    const { calls, scale } = heldScaler();
    const { images, onChange } = setUp(scale);
    images.prepare(["/a.png", "/b.png", "/c.png"], 460);
    await settle();
    calls[0]!.fail();
    await settle();
    expect(images.resolve("/a.png")).toBe("/a.png");
    expect(onChange).toHaveBeenCalledTimes(1);
    calls[1]!.finish(null);
    await settle();
    calls[2]!.finish(png());
    await settle();
    expect(["/a.png", "/b.png", "/c.png"].map(images.resolve)).toEqual(["/a.png", "/b.png", "blob:copy-1"]);
    expect(onChange).toHaveBeenCalledTimes(3);
  });

  it("waits for a first copy only so long, then draws the pose from its own file", async () => {
    vi.useFakeTimers();
    try {
      const { calls, scale } = heldScaler();
      const { images, onChange } = setUp(scale);
      images.prepare(["/a.png"], 460);
      await vi.advanceTimersByTimeAsync(firstCopyWaitMs - 1);
      expect(images.resolve("/a.png")).toBe("");
      expect(onChange).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
      expect(images.resolve("/a.png")).toBe("/a.png");
      expect(onChange).toHaveBeenCalledTimes(1);
      // The copy still arrives and takes over.
      calls[0]!.finish(png());
      await vi.advanceTimersByTimeAsync(0);
      expect(images.resolve("/a.png")).toBe("blob:copy-1");
    } finally {
      vi.useRealTimers();
    }
  });

  it("asked again for the height in hand does nothing; another height replaces the copies and lets the old ones go", async () => {
    const { calls, scale } = heldScaler();
    const { images, revoked } = setUp(scale);
    images.prepare(["/a.png", "/b.png"], 460);
    await settle();
    calls[0]!.finish(png());
    await settle();
    images.prepare(["/a.png", "/b.png"], 460);
    await settle();
    expect(calls).toHaveLength(2);

    // A new height while /b.png is still in the works at the old one: that work is dropped.
    images.prepare(["/a.png", "/b.png"], 920);
    await settle();
    calls[1]!.finish(png());
    await settle();
    expect(images.resolve("/b.png")).toBe("");
    expect(calls.slice(2).map((c) => [c.url, c.height])).toEqual([["/a.png", 920]]);
    // The old copy is drawn until the new one is ready.
    expect(images.resolve("/a.png")).toBe("blob:copy-1");
    calls[2]!.finish(png());
    await settle();
    expect(images.resolve("/a.png")).toBe("blob:copy-2");
    expect(revoked).toEqual(["blob:copy-1"]);
  });

  it("gives each copy's shadow beside it, and none where the pose has no copy or its copy no shadow", async () => {
    const { calls, scale } = heldScaler();
    const { images, revoked } = setUp(scale);
    images.prepare(["/a.png", "/b.png", "/c.png"], 460, 1.15);
    await settle();
    expect(calls[0]!.density).toBe(1.15);
    // Waiting for its first copy: nothing drawn, no shadow of its own.
    expect(images.shadow("/a.png")).toBeNull();
    calls[0]!.finish(withShadow());
    await settle();
    expect(images.resolve("/a.png")).toBe("blob:copy-2");
    expect(images.shadow("/a.png")).toEqual({ ...shadowBox, url: "blob:copy-1" });
    calls[1]!.finish(png());
    await settle();
    calls[2]!.fail();
    await settle();
    expect(images.shadow("/b.png")).toBeNull();
    expect(images.resolve("/c.png")).toBe("/c.png");
    expect(images.shadow("/c.png")).toBeNull();
    expect(images.shadow("/other.png")).toBeNull();

    // Another scale at the same height: the shadows are drawn again for the new box, and the old
    // pose and shadow go together.
    images.prepare(["/a.png", "/b.png", "/c.png"], 460, 1.4375);
    await settle();
    expect(calls.slice(3).map((c) => [c.url, c.density])).toEqual([["/a.png", 1.4375]]);
    expect(images.shadow("/a.png")?.url).toBe("blob:copy-1");
    calls[3]!.finish(withShadow());
    await settle();
    expect(images.shadow("/a.png")?.url).toBe("blob:copy-4");
    expect(revoked).toEqual(["blob:copy-2", "blob:copy-1"]);
    images.stop();
    expect(revoked.slice(2).sort()).toEqual(["blob:copy-3", "blob:copy-4", "blob:copy-5"]);
  });

  it("stops: every copy let go, the work in hand dropped", async () => {
    const { calls, scale } = heldScaler();
    const { images, revoked, onChange } = setUp(scale);
    images.prepare(["/a.png", "/b.png"], 460);
    await settle();
    calls[0]!.finish(png());
    await settle();
    images.stop();
    expect(revoked).toEqual(["blob:copy-1"]);
    expect(images.resolve("/a.png")).toBe("/a.png");
    calls[1]!.finish(png());
    await settle();
    expect(images.resolve("/b.png")).toBe("/b.png");
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it("without a scaler every pose is drawn from its own file", async () => {
    const { images, onChange } = setUp(null);
    images.prepare(["/a.png"], 460);
    await settle();
    expect(images.resolve("/a.png")).toBe("/a.png");
    expect(onChange).not.toHaveBeenCalled();
  });
});

describe("copy size", () => {
  it.each([
    [1, 460, 1.15],
    [0.8, 460, 1.4375],
    [1.15, 920, 2],
  ])("scale %s, copies %s pixels high: %s copy pixels a CSS pixel", (scale, height, density) => {
    expect(poseCopyDensity(scale, height)).toBeCloseTo(density, 10);
  });

  it.each([
    [1, 1, 460],
    [0.6, 1, 460],
    [1, 2, 920],
    [1.15, 1.5, 690],
    [1.5, 1, 600],
    [1.15, 4, 1536],
    [1, Number.NaN, 460],
    [1, 0, 460],
  ])("height at scale %s and pixel ratio %s: %s device pixels", (scale, ratio, height) => {
    expect(poseCopyHeight(scale, ratio)).toBe(height);
  });
});
