import { describe, expect, it } from "vitest";
import { createMemoryShell, type MemoryShell, openWindow } from "../../platform/testing";

const loadIn = async (shell: MemoryShell, label: string) =>
  (await openWindow(shell, label, () => import("./keyValueFile"))).loadKeyValueFile;

async function bothWindows(options: Parameters<typeof createMemoryShell>[0] = { autoSaveMs: null }) {
  const shell = createMemoryShell(options);
  const overlay = await (await loadIn(shell, "main"))("settings.json");
  const settings = await (await loadIn(shell, "settings"))("settings.json");
  return { shell, overlay, settings };
}

describe("KeyValueFile", () => {
  it("gives undefined for a key never written and null for a stored null", async () => {
    const { overlay } = await bothWindows();
    await overlay.set("nothing", null);
    expect(await overlay.get("absent")).toBeUndefined();
    expect(await overlay.get("nothing")).toBeNull();
  });

  it("is one file for both windows: a set reaches the other window's watch and the writer's own", async () => {
    const { shell, overlay, settings } = await bothWindows();
    expect(settings.rid).toBe(overlay.rid);
    const heard: [string, unknown][] = [];
    await overlay.watchKey("settings", (v) => heard.push(["main", v]));
    await settings.watchKey("settings", (v) => heard.push(["settings", v]));
    await settings.watchKey("other", (v) => heard.push(["other key", v]));
    await overlay.set("settings", { a: 1 });
    await overlay.set("settings", { a: 1 });
    await shell.flush();
    expect(heard).toEqual([
      ["main", { a: 1 }],
      ["settings", { a: 1 }],
      ["main", { a: 1 }],
      ["settings", { a: 1 }],
    ]);
    expect(await settings.get("settings")).toEqual({ a: 1 });
  });

  it("ignores changes of another file", async () => {
    const { shell, overlay } = await bothWindows();
    const alarms = await (await loadIn(shell, "main"))("alarms.json");
    const heard: unknown[] = [];
    await overlay.watchKey("settings", (v) => heard.push(v));
    await alarms.set("settings", 1);
    await shell.flush();
    expect(heard).toEqual([]);
  });

  it("clear of three keys reports each once without value; delete reports only an existing key", async () => {
    const { shell, overlay, settings } = await bothWindows();
    await Promise.all([overlay.set("a", 1), overlay.set("b", 2), overlay.set("c", 3)]);
    await shell.flush();
    const heard: unknown[] = [];
    const stop = await settings.watchKey("b", (v) => heard.push(v));
    await overlay.clear();
    await shell.flush();
    expect(heard).toEqual([undefined]);
    expect(await overlay.delete("b")).toBe(false);
    await overlay.set("b", 5);
    expect(await overlay.delete("b")).toBe(true);
    await shell.flush();
    expect(heard).toEqual([undefined, 5, undefined]);
    stop();
    await overlay.set("b", 6);
    await shell.flush();
    expect(heard).toHaveLength(3);
  });

  it("saves the whole content at once; an unreadable file opens empty and is replaced", async () => {
    const { shell, overlay } = await bothWindows({ files: { "settings.json": "{not json" }, autoSaveMs: null });
    expect(await overlay.get("settings")).toBeUndefined();
    await overlay.set("settings", { version: "0.1.0" });
    expect(shell.readFile("settings.json")).toBe("{not json");
    await overlay.save();
    expect(JSON.parse(shell.readFile("settings.json")!)).toEqual({ settings: { version: "0.1.0" } });
  });

  it("rejects with the service's text", async () => {
    const shell = createMemoryShell();
    const load = await loadIn(shell, "main");
    await expect(load("../outside.json")).rejects.toEqual(expect.any(String));
    const file = await load("settings.json");
    shell.fail("store.save", "disk full", 1);
    await expect(file.save()).rejects.toBe("disk full");
  });
});
