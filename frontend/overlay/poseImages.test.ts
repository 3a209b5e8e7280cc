import { describe, expect, it, vi } from "vitest";
import { createPoseImages, effectCopyHeight, firstCopyWaitMs, poseCopyHeight, type ScalePose } from "./poseImages";

/** A scaler whose every call waits until the test finishes it. */
function heldScaler() {
  const calls: { url: string; height: number; finish: (blob: Blob | null) => void; fail: () => void }[] = [];
  const scale: ScalePose = (url, height) =>
    new Promise((resolve, reject) => {
      calls.push({ url, height, finish: resolve, fail: () => reject(new Error("decode failed")) });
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
const png = () => new Blob(["png"], { type: "image/png" });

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

describe("copy height", () => {
  it.each([
    [1, 1, 460],
    [0.6, 1, 460],
    [1, 2, 920],
    [1.15, 1.5, 690],
    [1.5, 1, 600],
    [1.15, 4, 1536],
    [1, Number.NaN, 460],
    [1, 0, 460],
  ])("scale %s at pixel ratio %s: %s device pixels", (scale, ratio, height) => {
    expect(poseCopyHeight(scale, ratio)).toBe(height);
  });
});

describe("effect copy height", () => {
  it.each([
    [1, 1, 74],
    [0.6, 1, 74],
    [1, 2, 148],
    [1.5, 1, 96],
    [1.5, 2, 192],
    [1, 20, 1024],
    [1, Number.NaN, 74],
  ])("scale %s at pixel ratio %s: %s device pixels", (scale, ratio, height) => {
    expect(effectCopyHeight(scale, ratio)).toBe(height);
  });
});
