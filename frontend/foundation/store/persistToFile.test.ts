import { describe, expect, it } from "vitest";
import { createMemoryShell, openWindow, type MemoryShell, type MemoryShellOptions } from "../../platform/testing";
import type { PersistOptions } from "./persistToFile";

interface Note {
  text: string;
}

const takeNote = (stored: unknown): Note =>
  typeof stored === "object" && stored !== null && typeof (stored as Note).text === "string"
    ? { text: (stored as Note).text }
    : { text: "" };

/** A page in window `label` with one persisted value, as a store module would make it. */
async function pageWith(shell: MemoryShell, label: string, options: Partial<PersistOptions<Note>> = {}) {
  const { persistToFile } = await openWindow(shell, label, () => import("./persistToFile"));
  const note = persistToFile<Note>({ fileName: "notes.json", key: "note", take: takeNote, ...options });
  const heard: [Note, unknown][] = [];
  return { note, heard, follow: () => note.follow((value, stored) => heard.push([value, stored])) };
}

const storeCalls = (shell: MemoryShell) => shell.calls.filter((c) => c.cmd.startsWith("store.")).map((c) => c.cmd);

async function twoWindows(options: MemoryShellOptions = { autoSaveMs: null }) {
  const shell = createMemoryShell(options);
  const overlay = await pageWith(shell, "main");
  const settings = await pageWith(shell, "settings");
  await overlay.note.open();
  await settings.note.open();
  await overlay.follow();
  await settings.follow();
  return { shell, overlay, settings };
}

describe("persistToFile opening", () => {
  it.each<[string, unknown, Note]>([
    ["a stored value", { text: "hi", extra: 1 }, { text: "hi" }],
    ["a damaged value", [1, 2], { text: "" }],
  ])("takes %s through `take`", async (_name, stored, expected) => {
    const shell = createMemoryShell({ files: { "notes.json": { note: stored } } });
    const { note } = await pageWith(shell, "main");
    expect(note.file).toBeNull();
    await expect(note.open()).resolves.toEqual(expected);
    expect(note.file).not.toBeNull();
  });

  it("takes a missing key as undefined and writes nothing", async () => {
    const shell = createMemoryShell();
    const seen: unknown[] = [];
    const { note } = await pageWith(shell, "main", { take: (stored) => (seen.push(stored), takeNote(stored)) });
    await note.open();
    await shell.flush();
    expect(seen).toEqual([undefined]);
    expect(storeCalls(shell)).toEqual(["store.load", "store.get"]);
    expect(shell.readFile("notes.json")).toBeUndefined();
  });

  it.each(["store.load", "store.get"])("keeps no handle when %s fails, so nothing is written after", async (cmd) => {
    const shell = createMemoryShell({ files: { "notes.json": { note: { text: "kept" } } } });
    const { note } = await pageWith(shell, "main");
    shell.fail(cmd, "cannot resolve the data folder", 1);
    await expect(note.open()).rejects.toBe("cannot resolve the data folder");
    expect(note.file).toBeNull();
    const before = shell.calls.length;
    await note.write({ text: "lost" });
    await note.remove();
    await note.clear();
    await note.follow(() => {});
    expect(shell.calls.length).toBe(before);
    expect(JSON.parse(shell.readFile("notes.json")!)).toEqual({ note: { text: "kept" } });
    // A later open that succeeds keeps the handle.
    await note.open();
    await note.write({ text: "now" });
    expect(JSON.parse(shell.readFile("notes.json")!)).toEqual({ note: { text: "now" } });
  });

  it("connect keeps the handle without reading the key", async () => {
    const shell = createMemoryShell({ files: { "notes.json": { note: { text: "old" } } } });
    const { note } = await pageWith(shell, "settings");
    await note.connect();
    await note.remove();
    expect(storeCalls(shell)).toEqual(["store.load", "store.delete", "store.save"]);
    expect(JSON.parse(shell.readFile("notes.json")!)).toEqual({});
  });

  it("read gives undefined before the file is open, then the taken value", async () => {
    const shell = createMemoryShell({ files: { "notes.json": { note: { text: "a" }, other: { text: "b" } } } });
    const { note } = await pageWith(shell, "main");
    await expect(note.read()).resolves.toBeUndefined();
    expect(shell.calls).toEqual([]);
    await note.connect();
    await expect(note.read()).resolves.toEqual({ text: "a" });
    await expect(note.read("other")).resolves.toEqual({ text: "b" });
  });
});

describe("persistToFile writing and following", () => {
  it("drops the echo of its own write and hears the other window's", async () => {
    const { shell, overlay, settings } = await twoWindows();
    await overlay.note.write({ text: "from main" });
    await shell.flush();
    expect(overlay.heard).toEqual([]);
    expect(settings.heard).toEqual([[{ text: "from main" }, { text: "from main" }]]);
    expect(JSON.parse(shell.readFile("notes.json")!)).toEqual({ note: { text: "from main" } });
  });

  it("hands a removal on taken, with undefined beside it", async () => {
    const { shell, overlay, settings } = await twoWindows();
    await overlay.note.write({ text: "x" });
    await settings.note.remove();
    await shell.flush();
    expect(settings.heard.at(-1)).toEqual([{ text: "x" }, { text: "x" }]);
    expect(overlay.heard).toEqual([[{ text: "" }, undefined]]);
  });

  it("hears the other window's removal and change while its own write is under way", async () => {
    const { shell, overlay, settings } = await twoWindows();
    const saving = shell.pause("store.save");
    const write = overlay.note.write({ text: "mine" });
    await shell.flush();
    expect(overlay.note.writing).toBe(true);
    await settings.note.file!.delete("note");
    await shell.flush();
    expect(overlay.heard).toEqual([[{ text: "" }, undefined]]);
    await settings.note.file!.set("note", { text: "theirs" });
    await shell.flush();
    expect(overlay.note.writing).toBe(true);
    expect(overlay.heard.at(-1)).toEqual([{ text: "theirs" }, { text: "theirs" }]);
    saving.release();
    await write;
    expect(overlay.note.writing).toBe(false);
  });

  it("passes a failed save to the caller and lowers the flag", async () => {
    const { shell, overlay, settings } = await twoWindows();
    shell.fail("store.save", "disk full", 1);
    await expect(overlay.note.write({ text: "unsaved" })).rejects.toBe("disk full");
    expect(overlay.note.writing).toBe(false);
    await settings.note.write({ text: "heard" });
    await shell.flush();
    expect(overlay.heard.at(-1)).toEqual([{ text: "heard" }, { text: "heard" }]);
  });

  it("follows once however often follow is called", async () => {
    const { shell, overlay, settings } = await twoWindows();
    await overlay.follow();
    await overlay.note.follow(() => overlay.heard.push([{ text: "second callback" }, null]));
    await settings.note.write({ text: "once" });
    await shell.flush();
    expect(overlay.heard).toEqual([[{ text: "once" }, { text: "once" }]]);
  });

  it("starts again after a watch that could not be registered", async () => {
    const shell = createMemoryShell({ autoSaveMs: null });
    const overlay = await pageWith(shell, "main");
    const settings = await pageWith(shell, "settings");
    await overlay.note.open();
    await settings.note.open();
    shell.fail("event.listen", "bridge gone", 1);
    await expect(overlay.follow()).rejects.toBe("bridge gone");
    await overlay.follow();
    await settings.note.write({ text: "after" });
    await shell.flush();
    expect(overlay.heard).toEqual([[{ text: "after" }, { text: "after" }]]);
  });

  it("clears the whole file with the flag down, so the writer hears it too", async () => {
    const { shell, overlay, settings } = await twoWindows();
    await overlay.note.write({ text: "x" });
    await overlay.note.file!.set("other", 1);
    await shell.flush();
    await overlay.note.clear();
    await shell.flush();
    expect(overlay.heard.at(-1)).toEqual([{ text: "" }, undefined]);
    expect(settings.heard.at(-1)).toEqual([{ text: "" }, undefined]);
    expect(shell.readFile("notes.json")).toBe("{}");
  });

  it("asks a moving key again at every call that names none", async () => {
    const shell = createMemoryShell({ autoSaveMs: null });
    let day = "2026-03-01";
    const { note } = await pageWith(shell, "main", { key: () => day });
    await note.open();
    expect(note.key).toBe("2026-03-01");
    await note.write({ text: "first" });
    day = "2026-03-02";
    await note.write({ text: "second" });
    await note.write({ text: "named" }, "2026-02-28");
    expect(JSON.parse(shell.readFile("notes.json")!)).toEqual({
      "2026-03-01": { text: "first" },
      "2026-03-02": { text: "second" },
      "2026-02-28": { text: "named" },
    });
  });
});
