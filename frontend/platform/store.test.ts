import { describe, expect, it } from "vitest";
import type { StoreChange } from "./index";
import { createMemoryShell, createPlatform } from "./testing";

function twoWindows(options?: Parameters<typeof createMemoryShell>[0]) {
  const shell = createMemoryShell(options);
  return {
    shell,
    main: createPlatform(shell.transport("main")),
    settings: createPlatform(shell.transport("settings")),
  };
}

describe("store files shared by two windows", () => {
  it("gives one rid for one file name in every window, and another for another name", async () => {
    const { main, settings } = twoWindows();
    const a = await main.openStore("settings.json");
    const b = await settings.openStore("settings.json");
    const again = await main.openStore("settings.json");
    const other = await main.openStore("alarms.json");
    expect(b.rid).toBe(a.rid);
    expect(again.rid).toBe(a.rid);
    expect(other.rid).not.toBe(a.rid);
    expect(b.path).toBe("settings.json");
  });

  it("sends a set in one window to the other window's watch and to the writer's own", async () => {
    const { shell, main, settings } = twoWindows();
    const writer = await settings.openStore("settings.json");
    const reader = await main.openStore("settings.json");
    const seenByReader: unknown[] = [];
    const seenByWriter: unknown[] = [];
    await reader.onKeyChange("settings", (value, byThisWindow) => seenByReader.push([value, byThisWindow]));
    await writer.onKeyChange("settings", (value, byThisWindow) => seenByWriter.push([value, byThisWindow]));

    await writer.set("settings", { scale: 0.8 });
    await writer.set("settings", { scale: 0.8 }); // an equal value is reported too
    await reader.delete("settings");
    await shell.flush();

    // Each change says whether the watching window made it.
    expect(seenByReader).toEqual([
      [{ scale: 0.8 }, false],
      [{ scale: 0.8 }, false],
      [undefined, true],
    ]);
    expect(seenByWriter).toEqual([
      [{ scale: 0.8 }, true],
      [{ scale: 0.8 }, true],
      [undefined, false],
    ]);
    expect(await reader.get("settings")).toBeUndefined();
  });

  it("tells an absent key from a stored null", async () => {
    const { main } = twoWindows();
    const file = await main.openStore("chat.json");
    expect(await file.get("messages")).toBeUndefined();
    await file.set("messages", null);
    expect(await file.get("messages")).toBeNull();
    expect(await file.delete("messages")).toBe(true);
    expect(await file.get("messages")).toBeUndefined();
    expect(await file.delete("messages")).toBe(false);
  });

  it("reports null for a key set to null and undefined for a removed key", async () => {
    const { shell, main } = twoWindows();
    const file = await main.openStore("auth.json");
    const seen: unknown[] = [];
    await file.onKeyChange("auth", (value) => seen.push(value));
    await file.set("auth", null);
    await file.delete("auth");
    await file.delete("auth"); // nothing existed: no change
    await shell.flush();
    expect(seen).toEqual([null, undefined]);
  });

  it("sends one change without value per key removed by clear", async () => {
    const { shell, main, settings } = twoWindows();
    const file = await main.openStore("stats.json");
    for (const key of ["2026-01-01", "2026-01-02", "2026-01-03"]) await file.set(key, { focusMinutes: 25 });
    await shell.flush();
    const changes: StoreChange[] = [];
    await settings.listen<StoreChange>("store-change", (change) => changes.push(change));
    const watched: unknown[] = [];
    await file.onKeyChange("2026-01-02", (value) => watched.push(value));

    await file.clear();
    await shell.flush();

    expect(changes).toEqual(
      ["2026-01-01", "2026-01-02", "2026-01-03"].map((key) => ({
        path: "stats.json",
        rid: file.rid,
        key,
        exists: false,
        window: "main",
      })),
    );
    expect(watched).toEqual([undefined]);
    expect(await file.get("2026-01-01")).toBeUndefined();
  });

  it("filters changes by file and key", async () => {
    const { shell, main } = twoWindows();
    const settingsFile = await main.openStore("settings.json");
    const alarmsFile = await main.openStore("alarms.json");
    const seen: unknown[] = [];
    await settingsFile.onKeyChange("settings", (value) => seen.push(value));
    await alarmsFile.set("settings", 1); // same key, other file
    await settingsFile.set("other", 2); // same file, other key
    await settingsFile.set("settings", 3);
    await shell.flush();
    expect(seen).toEqual([3]);
  });

  it("stops a watch when its unlisten is called", async () => {
    const { shell, main } = twoWindows();
    const file = await main.openStore("settings.json");
    const seen: unknown[] = [];
    const stop = await file.onKeyChange("settings", (value) => seen.push(value));
    await file.set("settings", 1);
    await shell.flush();
    stop();
    await file.set("settings", 2);
    await shell.flush();
    expect(seen).toEqual([1]);
    expect(shell.listening("main")).toEqual([]);
  });

  it("writes the whole content on save, pretty-printed, and nothing before it", async () => {
    const { shell, main } = twoWindows({ autoSaveMs: null });
    const file = await main.openStore("settings.json");
    await file.set("settings", { overlay: { x: 10, y: -1 } });
    expect(shell.readFile("settings.json")).toBeUndefined();
    await file.save();
    expect(shell.readFile("settings.json")).toBe(
      '{\n  "settings": {\n    "overlay": {\n      "x": 10,\n      "y": -1\n    }\n  }\n}',
    );
  });

  it("reads a preset file once, and opens text that is not a JSON object as empty", async () => {
    const { shell, main, settings } = twoWindows({
      files: { "settings.json": { settings: { scale: 1.1 } }, "alarms.json": "{not json", "chat.json": "[1,2]" },
    });
    const file = await main.openStore("settings.json");
    expect(await file.get("settings")).toEqual({ scale: 1.1 });
    await file.set("settings", { scale: 0.6 });
    // The second opening takes the in-memory copy, not the disk.
    expect(await (await settings.openStore("settings.json")).get("settings")).toEqual({ scale: 0.6 });

    const broken = await main.openStore("alarms.json");
    expect(await broken.get("alarms")).toBeUndefined();
    expect(await (await main.openStore("chat.json")).get("0")).toBeUndefined();
    await broken.set("alarms", []);
    await broken.save();
    expect(JSON.parse(shell.readFile("alarms.json") ?? "")).toEqual({ alarms: [] });
  });

  it.each(["../settings.json", "/etc/passwd", "sub/settings.json", "..", "", "a\u0000b"])(
    "refuses the store file name %j",
    async (path) => {
      const { shell, main } = twoWindows();
      await expect(main.openStore(path)).rejects.toBe(`store path "${path}" is not a bare file name`);
      expect(shell.storeContent(path)).toBeUndefined();
    },
  );

  it.each([
    [".lock", 'store path ".lock" begins with ".", as only the store\'s own files do'],
    [".settings.json.tmp-1", 'store path ".settings.json.tmp-1" begins with ".", as only the store\'s own files do'],
    ["a\nb.json", 'store path "a\\nb.json" holds a control character'],
    ["\u001b[31m.json", 'store path "\\u001b[31m.json" holds a control character'],
  ])("refuses the store's own name or a control character: %j", async (path, refusal) => {
    const { shell, main } = twoWindows();
    await expect(main.openStore(path)).rejects.toBe(refusal);
    expect(shell.storeContent(path)).toBeUndefined();
  });

  it("accepts a bare name that merely contains dots", async () => {
    const { main } = twoWindows();
    await expect(main.openStore("x.lock.json")).resolves.toMatchObject({ path: "x.lock.json" });
  });

  it("rejects a failed save and leaves the disk as it was", async () => {
    const { shell, main } = twoWindows({ files: { "settings.json": { settings: 1 } }, autoSaveMs: null });
    const file = await main.openStore("settings.json");
    await file.set("settings", 2);
    shell.fail("store.save", "disk full", 1);
    await expect(file.save()).rejects.toBe("disk full");
    expect(JSON.parse(shell.readFile("settings.json") ?? "")).toEqual({ settings: 1 });
    await file.save();
    expect(JSON.parse(shell.readFile("settings.json") ?? "")).toEqual({ settings: 2 });
  });

  it("rejects operations on a rid the service never gave", async () => {
    const { main } = twoWindows();
    await expect(main.invoke("store.get", { rid: 99, key: "k" })).rejects.toBe("no store file has rid 99");
  });

  it("rejects a set without a value", async () => {
    const { main } = twoWindows();
    const file = await main.openStore("settings.json");
    await expect(file.set("settings", undefined)).rejects.toBe(
      "invalid args `value` for command `store.set`: command store.set missing required key value",
    );
  });

  it("writes every open file at exit", async () => {
    const { shell, main } = twoWindows({ autoSaveMs: null });
    await (await main.openStore("a.json")).set("k", "v");
    await main.openStore("b.json");
    shell.saveAll();
    expect(shell.files).toEqual({ "a.json": '{\n  "k": "v"\n}', "b.json": "{}" });
  });
});
