// The page's client over the shell's injected bridge object, and the module-level API that the
// rest of the front end imports.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createMemoryShell } from "./testing";
import type { EventEnvelope, TovuBridge } from "./transport";

type Platform = typeof import("./index");

interface FakeBridge extends TovuBridge {
  sent: { cmd: string; args: Record<string, unknown> }[];
  reply: (cmd: string, args: Record<string, unknown>) => Promise<string>;
}

function fakeBridge(label: string): FakeBridge {
  const bridge: FakeBridge = {
    label,
    sent: [],
    onEvent: null,
    reply: () => Promise.resolve('{"ok":true,"value":null}'),
    post(message) {
      const { cmd, args } = JSON.parse(message) as { cmd: string; args: Record<string, unknown> };
      bridge.sent.push({ cmd, args });
      return bridge.reply(cmd, args);
    },
    dispatch(envelope: EventEnvelope) {
      bridge.onEvent?.(envelope);
    },
  };
  return bridge;
}

async function loadPage(bridge?: TovuBridge): Promise<Platform> {
  vi.resetModules();
  if (bridge) window.__tovuBridge = bridge;
  else delete window.__tovuBridge;
  return import("./index");
}

const outcome = (value: unknown) => Promise.resolve(JSON.stringify({ ok: true, value }));

async function rejection(promise: Promise<unknown>): Promise<unknown> {
  return promise.then(
    () => "resolved",
    (error: unknown) => error,
  );
}

afterEach(() => {
  delete window.__tovuBridge;
});

describe("over the shell's bridge", () => {
  let bridge: FakeBridge;
  let page: Platform;

  beforeEach(async () => {
    bridge = fakeBridge("settings");
    page = await loadPage(bridge);
  });

  it("takes the window label from the bridge", () => {
    expect(page.currentWindowLabel()).toBe("settings");
    expect(page.getCurrentWindow().label).toBe("settings");
  });

  it("sends {cmd, args} and resolves with the reply's value", async () => {
    bridge.reply = (cmd) => {
      if (cmd === "store.load") return outcome(7);
      if (cmd === "store.get") return outcome({ exists: true, value: [1] });
      return Promise.resolve('{"ok":true}'); // no value: null
    };
    const file = await page.openStore("alarms.json");
    expect(await file.get("alarms")).toEqual([1]);
    expect(bridge.sent).toEqual([
      { cmd: "store.load", args: { path: "alarms.json" } },
      { cmd: "store.get", args: { rid: 7, key: "alarms" } },
    ]);
    await page.getCurrentWindow().setSize(700, 600);
    expect(bridge.sent.at(-1)).toEqual({
      cmd: "window.set_size",
      args: { label: "settings", width: 700, height: 600 },
    });
    await expect(page.invoke("log_message", { level: "info", message: "m" })).resolves.toBeNull();
  });

  it.each([
    [
      "an error outcome",
      () => Promise.resolve('{"ok":false,"error":"Command x.y is not allowed in this window"}'),
      "Command x.y is not allowed in this window",
    ],
    ["a rejected post with a text", () => Promise.reject("bridge gone"), "bridge gone"],
    ["a rejected post with an Error", () => Promise.reject(new Error("page unloading")), "page unloading"],
    ["a reply that is not JSON", () => Promise.resolve("<html>"), "malformed reply from the shell: <html>"],
    ["a reply without ok", () => Promise.resolve("{}"), "malformed reply from the shell: {}"],
  ])("rejects with a plain text on %s", async (_name, reply, text) => {
    bridge.reply = reply;
    const error = await rejection(page.invoke("x.y"));
    expect(error).toBe(text);
    expect(typeof error).toBe("string");
  });

  it("listens once per event name and dispatches the bridge's events to every handler of that name", async () => {
    const seen: string[] = [];
    const stopA = await page.listen<string>("oauth-payload", (p) => seen.push(`a:${p}`));
    const stopB = await page.listen<string>("oauth-payload", (p) => seen.push(`b:${p}`));
    await page.listen<string>("other", (p) => seen.push(`other:${p}`));
    expect(bridge.sent.map((s) => `${s.cmd} ${String(s.args.event)}`)).toEqual([
      "event.listen oauth-payload",
      "event.listen other",
    ]);

    bridge.dispatch({ event: "oauth-payload", payload: "p1" });
    stopA();
    bridge.dispatch({ event: "oauth-payload", payload: "p2" });
    bridge.dispatch({ event: "nobody", payload: "p3" });
    expect(seen).toEqual(["a:p1", "b:p1", "b:p2"]);

    stopB();
    expect(bridge.sent.at(-1)).toEqual({ cmd: "event.unlisten", args: { event: "oauth-payload" } });
    bridge.dispatch({ event: "oauth-payload", payload: "p4" });
    expect(seen).toEqual(["a:p1", "b:p1", "b:p2"]);

    // A new handler after the last one went registers the name again.
    await page.listen("oauth-payload", () => {});
    expect(bridge.sent.filter((s) => s.cmd === "event.listen")).toHaveLength(3);
  });

  it("filters store changes by rid and key and gives undefined for a removed key", async () => {
    bridge.reply = (cmd) => outcome(cmd === "store.load" ? 3 : null);
    const file = await page.openStore("settings.json");
    const seen: unknown[] = [];
    await file.onKeyChange("settings", (value) => seen.push(value));
    const change = (rid: number, key: string, exists: boolean, value?: unknown) =>
      bridge.dispatch({ event: "store-change", payload: { path: "settings.json", rid, key, exists, value } });
    change(3, "settings", true, { a: 1 });
    change(4, "settings", true, "other file");
    change(3, "other", true, "other key");
    change(3, "settings", true, null);
    change(3, "settings", false);
    expect(seen).toEqual([{ a: 1 }, null, undefined]);
  });

  it("sends emit with and without payload", async () => {
    await page.emit("ping", { n: 1 });
    await page.emit("ping");
    expect(bridge.sent).toEqual([
      { cmd: "event.emit", args: { event: "ping", payload: { n: 1 } } },
      { cmd: "event.emit", args: { event: "ping" } },
    ]);
  });
});

describe("outside the shell", () => {
  it("is the main window and rejects every call with one clear text", async () => {
    const page = await loadPage();
    expect(page.currentWindowLabel()).toBe("main");
    expect(await rejection(page.invoke("log_message", { level: "info", message: "m" }))).toBe(page.BRIDGE_UNAVAILABLE);
    expect(await rejection(page.openStore("settings.json"))).toBe(page.BRIDGE_UNAVAILABLE);
    expect(await rejection(page.listen("ping", () => {}))).toBe(page.BRIDGE_UNAVAILABLE);
  });
});

describe("setTransport", () => {
  it("moves the module-level API to the given transport and drops the old registrations", async () => {
    const bridge = fakeBridge("main");
    const page = await loadPage(bridge);
    const before: unknown[] = [];
    await page.listen("ping", (p) => before.push(p));

    const shell = createMemoryShell();
    const { setTransport } = await import("./page");
    setTransport(shell.transport("settings"));
    expect(page.currentWindowLabel()).toBe("settings");
    const after: unknown[] = [];
    await page.listen("ping", (p) => after.push(p));
    bridge.dispatch({ event: "ping", payload: "old" });
    shell.emit("ping", "new");
    await shell.flush();
    expect(before).toEqual([]);
    expect(after).toEqual(["new"]);

    await page.sendNotification("t", "b");
    expect(shell.notifications).toEqual([{ window: "settings", title: "t", body: "b" }]);
    // A window handle taken before follows the page's current transport.
    expect(page.getCurrentWindow().label).toBe("settings");
  });
});
