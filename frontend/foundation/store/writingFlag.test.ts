import { describe, expect, it } from "vitest";
import { createMemoryShell, openWindow } from "../../platform/testing";

async function setup() {
  const shell = createMemoryShell({ autoSaveMs: null });
  const { loadKeyValueFile, createWritingFlag } = await openWindow(shell, "main", async () => ({
    ...(await import("./keyValueFile")),
    ...(await import("./writingFlag")),
  }));
  const file = await loadKeyValueFile("auth.json");
  const flag = createWritingFlag();
  const heard: unknown[] = [];
  await flag.watch(file, "auth", (v) => heard.push(v));
  return { shell, file, flag, heard };
}

/** `setup`, with the settings window's handle on the same file. */
async function besideTheOtherWindow() {
  const main = await setup();
  const { loadKeyValueFile } = await openWindow(main.shell, "settings", () => import("./keyValueFile"));
  return { ...main, other: await loadKeyValueFile("auth.json") };
}

describe("the writing flag", () => {
  it("is up for the set and the save, and drops what arrives meanwhile", async () => {
    const { shell, file, flag, heard } = await setup();
    const saving = shell.pause("store.save");
    const write = flag.write(file, "auth", { token: "t" });
    await shell.flush();
    expect(flag.up).toBe(true);
    saving.release();
    await write;
    expect(flag.up).toBe(false);
    await shell.flush();
    expect(heard).toEqual([]);
    expect(JSON.parse(shell.readFile("auth.json")!)).toEqual({ auth: { token: "t" } });
  });

  it("remove deletes and saves with the flag up", async () => {
    const { shell, file, flag, heard } = await setup();
    await file.set("auth", 1);
    await shell.flush();
    const saving = shell.pause("store.save");
    const removal = flag.remove(file, "auth");
    await shell.flush();
    saving.release();
    await removal;
    expect(heard).toEqual([1]);
    expect(JSON.parse(shell.readFile("auth.json")!)).toEqual({});
  });

  it.each(["store.set", "store.save"])("comes down after a failed %s, which reaches the caller", async (cmd) => {
    const { shell, file, flag, heard } = await setup();
    shell.fail(cmd, "disk full", 1);
    await expect(flag.write(file, "auth", 2)).rejects.toBe("disk full");
    expect(flag.up).toBe(false);
    await file.set("auth", 3);
    await shell.flush();
    expect(heard.at(-1)).toBe(3);
  });

  it("drops only this window's echoes, and only of the kind under way", async () => {
    const { shell, file, flag, heard, other } = await besideTheOtherWindow();
    const saving = shell.pause("store.save");
    const write = flag.write(file, "auth", "mine");
    await shell.flush();
    // This window's own clear (no delete of the store's), then the other window's value and removal.
    await file.clear();
    await shell.flush();
    expect(heard).toEqual([undefined]);
    await other.set("auth", "theirs");
    await other.delete("auth");
    await shell.flush();
    expect(flag.up).toBe(true);
    expect(heard).toEqual([undefined, "theirs", undefined]);
    saving.release();
    await write;
    expect(flag.up).toBe(false);
  });

  it("hands on its own echoes once a change from elsewhere was taken, until its writes end", async () => {
    const { shell, file, flag, heard, other } = await besideTheOtherWindow();
    const saving = shell.pause("store.save");
    const first = flag.write(file, "auth", "A");
    await shell.flush();
    await other.set("auth", "C");
    await shell.flush();
    // The service takes this window's second value after the other window's: the file ends on B,
    // and so must the watch.
    const second = flag.write(file, "auth", "B");
    await shell.flush();
    expect(heard).toEqual(["C", "B"]);
    saving.release();
    await Promise.all([first, second]);
    // Writes that start afresh drop their echoes again.
    await flag.write(file, "auth", "D");
    await shell.flush();
    expect(heard).toEqual(["C", "B"]);
    expect(JSON.parse(shell.readFile("auth.json")!)).toEqual({ auth: "D" });
  });

  it("writes nothing without an open file", async () => {
    const { shell, flag } = await setup();
    const before = shell.calls.length;
    await flag.write(null, "auth", 1);
    await flag.remove(null, "auth");
    expect(flag.up).toBe(false);
    expect(shell.calls.length).toBe(before);
  });
});
