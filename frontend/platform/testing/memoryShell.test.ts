import { afterEach, describe, expect, it, vi } from "vitest";
import { createMemoryShell, createPlatform } from "./index";

function pageIn(label: string, options?: Parameters<typeof createMemoryShell>[0]) {
  const shell = createMemoryShell(options);
  return { shell, page: createPlatform(shell.transport(label)) };
}

async function rejection(promise: Promise<unknown>): Promise<unknown> {
  return promise.then(
    () => "resolved",
    (error: unknown) => error,
  );
}

describe("who may call what", () => {
  it.each([
    ["main", "window.minimize", "Command window.minimize is not allowed in this window"],
    ["settings", "window.set_title", "Command window.set_title is not allowed in this window"],
    ["main", "window.close", "Command window.close is not allowed in this window"],
    ["extra", "window.show", "Command window.show is not allowed in this window"],
    ["extra", "store.load", "Command store.load is not allowed in this window"],
    ["main", "unknown_command", "Command unknown_command not found"],
    ["main", "Log_message", "Command Log_message not found"],
    ["main", "log_message ", "Command log_message  not found"],
  ])("in %s, %s is rejected", async (label, cmd, text) => {
    const { page } = pageIn(label, { windows: ["main", "settings", "extra"] });
    expect(await rejection(page.invoke(cmd, { path: "a.json", level: "info", message: "x" }))).toBe(text);
  });

  it("says so for a granted operation that only the native shell answers, and as it does for one it does not", async () => {
    const { page } = pageIn("main");
    expect(await rejection(page.invoke("window.title"))).toBe("window.title is not answered by the in-memory shell");
    expect(await rejection(page.invoke("image.new"))).toBe("image.new is not supported on this platform");
    expect(await rejection(page.invoke("window.activity_name"))).toBe(
      "window.activity_name is not supported on this platform",
    );
  });

  it("lets any window call the shell's own commands", async () => {
    const { shell, page } = pageIn("extra", { windows: ["main", "extra"], oauth: { port: 5123, state: "s1" } });
    await expect(page.invoke("log_message", { level: "info", message: "hi" })).resolves.toBeNull();
    await expect(page.invoke("start_oauth_server")).resolves.toEqual({ port: 5123, state: "s1" });
    expect(shell.logs).toEqual(["[webview:info] hi"]);
    expect(shell.oauthStarts).toBe(1);
  });
});

describe("log_message", () => {
  it("writes one line per call, unchanged", async () => {
    const { shell, page } = pageIn("main");
    await page.invoke("log_message", { level: "info", message: "overlay ready" });
    await page.invoke("log_message", { level: "", message: "" });
    await page.invoke("log_message", { level: "shout", message: "two\nlines" });
    expect(shell.logs).toEqual(["[webview:info] overlay ready", "[webview:] ", "[webview:shout] two\nlines"]);
    expect(shell.stdout).toBe("[webview:info] overlay ready\n[webview:] \n[webview:shout] two\nlines\n");
    expect(shell.logs[0]).toHaveLength(28);
  });

  it.each([
    [
      { message: "m" },
      "invalid args `level` for command `log_message`: command log_message missing required key level",
    ],
    [
      { level: "info" },
      "invalid args `message` for command `log_message`: command log_message missing required key message",
    ],
    [
      { level: 3, message: "m" },
      "invalid args `level` for command `log_message`: invalid type: integer `3`, expected a string",
    ],
    [
      { level: null, message: "m" },
      "invalid args `level` for command `log_message`: invalid type: null, expected a string",
    ],
    [
      { level: "info", message: true },
      "invalid args `message` for command `log_message`: invalid type: boolean `true`, expected a string",
    ],
    [
      { level: "info", message: 1.5 },
      "invalid args `message` for command `log_message`: invalid type: floating point `1.5`, expected a string",
    ],
    [
      { level: "info", message: ["a"] },
      "invalid args `message` for command `log_message`: invalid type: sequence, expected a string",
    ],
    [{ level: { a: 1 } }, "invalid args `level` for command `log_message`: invalid type: map, expected a string"],
  ])("rejects %j and writes nothing", async (args, text) => {
    const { shell, page } = pageIn("main");
    expect(await rejection(page.invoke("log_message", args))).toBe(text);
    expect(shell.logs).toEqual([]);
    expect(shell.stdout).toBe("");
  });
});

describe("events", () => {
  it("registers a name with the shell once per page and drops it with the last handler", async () => {
    const { shell, page } = pageIn("main");
    const first: unknown[] = [];
    const second: unknown[] = [];
    const stopFirst = await page.listen("oauth-payload", (payload) => first.push(payload));
    const stopSecond = await page.listen("oauth-payload", (payload) => second.push(payload));
    expect(shell.calls.filter((call) => call.cmd === "event.listen")).toHaveLength(1);

    shell.emit("oauth-payload", '{"token":"t"}');
    await shell.flush();
    expect(first).toEqual(['{"token":"t"}']);
    expect(second).toEqual(['{"token":"t"}']);

    stopFirst();
    stopFirst(); // a second call changes nothing
    await shell.flush();
    expect(shell.listening("main")).toEqual(["oauth-payload"]);
    shell.emit("oauth-payload", "again");
    await shell.flush();
    expect(first).toHaveLength(1);
    expect(second).toEqual(['{"token":"t"}', "again"]);

    stopSecond();
    await shell.flush();
    expect(shell.listening("main")).toEqual([]);
    expect(shell.calls.filter((call) => call.cmd === "event.unlisten")).toEqual([
      { window: "main", cmd: "event.unlisten", args: { event: "oauth-payload" } },
    ]);
  });

  it("delivers emits to every listening window and emit_to to its target only", async () => {
    const shell = createMemoryShell();
    const main = createPlatform(shell.transport("main"));
    const settings = createPlatform(shell.transport("settings"));
    const seen: string[] = [];
    await main.listen<number>("ping", (n) => seen.push(`main ${n}`));
    await settings.listen<number>("ping", (n) => seen.push(`settings ${n}`));
    await settings.emit("ping", 1);
    await shell.flush();
    await main.invoke("event.emit_to", { target: "settings", event: "ping", payload: 2 });
    await shell.flush();
    expect(seen.sort()).toEqual(["main 1", "settings 1", "settings 2"]);
  });

  it("does not replay events sent before the page listened, nor after a reload", async () => {
    const { shell, page } = pageIn("main");
    shell.emit("oauth-payload", "early");
    await shell.flush();
    const seen: unknown[] = [];
    await page.listen("oauth-payload", (payload) => seen.push(payload));
    shell.reload("main");
    shell.emit("oauth-payload", "after reload");
    await shell.flush();
    expect(seen).toEqual([]);
  });

  it("keeps delivering to other handlers when one throws", async () => {
    const { shell, page } = pageIn("main");
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const seen: unknown[] = [];
    await page.listen("ping", () => {
      throw new Error("boom");
    });
    await page.listen("ping", (payload) => seen.push(payload));
    shell.emit("ping", 7);
    await shell.flush();
    expect(seen).toEqual([7]);
    expect(error).toHaveBeenCalledOnce();
    error.mockRestore();
  });

  it("rejects a listen the shell refuses and asks again next time", async () => {
    const { shell, page } = pageIn("main");
    shell.fail("event.listen", "listen failed", 1);
    expect(await rejection(page.listen("ping", () => {}))).toBe("listen failed");
    await page.listen("ping", () => {});
    expect(shell.listening("main")).toEqual(["ping"]);
  });
});

describe("windows", () => {
  it("lists the windows in the shell's order and acts on the one named", async () => {
    const { shell, page } = pageIn("main");
    const windows = await page.getAllWindows();
    expect(windows.map((w) => w.label)).toEqual(["main", "settings"]);
    const settings = windows[1];
    expect(await settings.isVisible()).toBe(false);
    await settings.show();
    await settings.setFocus();
    expect(shell.window("settings")).toMatchObject({ visible: true, focused: true });
    expect(shell.window("main").focused).toBe(false);
  });

  it("changes the current window's modes, size and position", async () => {
    const { shell, page } = pageIn("main");
    const win = page.getCurrentWindow();
    expect(win.label).toBe("main");
    await win.setAlwaysOnTop(false);
    await win.setIgnoreCursorEvents(true);
    await win.setResizable(true);
    await win.setSize(700, 600);
    await win.setPosition(870, 40);
    await win.setInputRegion([{ x: 46, y: 152, width: 268, height: 448 }]);
    expect(shell.window("main")).toMatchObject({
      alwaysOnTop: false,
      ignoreCursor: true,
      resizable: true,
      size: { width: 700, height: 600 },
      position: { x: 870, y: 40 },
      inputRegion: [{ x: 46, y: 152, width: 268, height: 448 }],
    });
    // A new document takes the pointer everywhere again.
    shell.reload("main");
    expect(shell.window("main").inputRegion).toBeNull();
    await win.hide();
    expect(await win.isVisible()).toBe(false);
  });

  it("reports position, scale factor and monitor as the test sets them", async () => {
    const { shell, page } = pageIn("main");
    Object.assign(shell.window("main"), { position: { x: 1800, y: 30 }, scaleFactor: 1.5 });
    shell.window("main").monitor = {
      name: "left",
      position: { x: -1920, y: 0 },
      size: { width: 1920, height: 1080 },
      scaleFactor: 1.5,
    };
    const win = page.getCurrentWindow();
    expect(await win.outerPosition()).toEqual({ x: 1800, y: 30 });
    expect(await win.scaleFactor()).toBe(1.5);
    expect(await win.currentMonitor()).toEqual({
      name: "left",
      position: { x: -1920, y: 0 },
      size: { width: 1920, height: 1080 },
      scaleFactor: 1.5,
    });
    shell.window("main").monitor = null;
    expect(await win.currentMonitor()).toBeNull();
  });

  it("sends moves to the window that moved, by the system or by the page", async () => {
    const shell = createMemoryShell();
    const main = createPlatform(shell.transport("main"));
    const settings = createPlatform(shell.transport("settings"));
    const moves: unknown[] = [];
    const stop = await main.getCurrentWindow().onMoved((position) => moves.push(position));
    await settings.getCurrentWindow().onMoved(() => moves.push("settings moved"));
    shell.moveWindow("main", 10, 20);
    await main.getCurrentWindow().setPosition(30, 40);
    await main.getCurrentWindow().setPosition(30, 40); // no move: no event
    await shell.flush();
    stop();
    shell.moveWindow("main", 50, 60);
    await shell.flush();
    expect(moves).toEqual([
      { x: 10, y: 20 },
      { x: 30, y: 40 },
    ]);
    expect(shell.window("main").position).toEqual({ x: 50, y: 60 });
  });

  it("refuses onMoved for another window, whose moves never reach this page", async () => {
    const { page } = pageIn("main");
    const [, settings] = await page.getAllWindows();
    expect(await rejection(settings.onMoved(() => {}))).toMatch(/settings/);
  });

  it("starts a drag only while the pointer is pressed", async () => {
    const { shell, page } = pageIn("main");
    await page.getCurrentWindow().startDragging();
    shell.window("main").pointerPressed = false;
    expect(await rejection(page.getCurrentWindow().startDragging())).toBe("no pointer press to drag from");
    expect(shell.window("main").drags).toBe(1);
  });

  it.each([
    [
      "window.set_position",
      { x: 1.5, y: 0 },
      "invalid args `x` for command `window.set_position`: invalid type: floating point `1.5`, expected i32",
    ],
    [
      "window.set_size",
      { width: 10 },
      "invalid args `height` for command `window.set_size`: command window.set_size missing required key height",
    ],
    [
      "window.set_size",
      { width: -1, height: 10 },
      "invalid args `width` for command `window.set_size`: invalid value: integer `-1`, expected an integer from 1 to 16384",
    ],
    [
      "window.set_resizable",
      { value: "yes" },
      'invalid args `value` for command `window.set_resizable`: invalid type: string "yes", expected a boolean',
    ],
    ["window.show", { label: "nowhere" }, 'no window labelled "nowhere"'],
  ])("rejects %s with %j", async (cmd, args, text) => {
    const { page } = pageIn("main");
    expect(await rejection(page.invoke(cmd, args))).toBe(text);
  });
});

describe("notifications and the opener", () => {
  it("answers permission as configured and collects notifications", async () => {
    const { shell, page } = pageIn("main", { notificationPermission: { granted: false, answer: "denied" } });
    expect(await page.isPermissionGranted()).toBe(false);
    expect(await page.requestPermission()).toBe("denied");
    shell.notificationPermission.granted = true;
    expect(await page.isPermissionGranted()).toBe(true);
    await page.sendNotification("집중 끝!", "잠깐 쉬어요");
    expect(shell.notifications).toEqual([{ window: "main", title: "집중 끝!", body: "잠깐 쉬어요" }]);
  });

  it("takes a notification without a body, as the native shell does, and needs its title", async () => {
    const { shell } = pageIn("main");
    const post = (args: Record<string, unknown>) =>
      shell.transport("main").post(JSON.stringify({ cmd: "notification.notify", args }));
    expect(JSON.parse(await post({ title: "알람" }))).toEqual({ ok: true, value: null });
    expect(shell.notifications).toEqual([{ window: "main", title: "알람", body: "" }]);
    expect(JSON.parse(await post({ body: "x" }))).toMatchObject({ ok: false });
    expect(shell.notifications).toHaveLength(1);
  });

  it("passes an injected failure to the caller, for as many calls as asked", async () => {
    const { shell, page } = pageIn("main");
    shell.fail("notification.notify", "no notification daemon", 1);
    expect(await rejection(page.sendNotification("a", "b"))).toBe("no notification daemon");
    await page.sendNotification("c", "d");
    expect(shell.notifications.map((n) => n.title)).toEqual(["c"]);
  });

  it.each([
    ["https://example.test/auth/desktop?x=1", true],
    ["http://127.0.0.1:18790/", true],
    ["mailto:hello@example.test", true],
    ["tel:+821012345678", true],
    ["file:///etc/passwd", false],
    ["javascript:alert(1)", false],
    ["HTTPS://example.test", false],
    ["ftp://example.test", false],
  ])("opens %s only inside the opener's scope (%s)", async (url, accepted) => {
    const { shell, page } = pageIn("main");
    const outcome = await rejection(page.openUrl(url));
    expect(outcome).toBe(accepted ? "resolved" : `URL is outside the opener's scope: ${url}`);
    expect(shell.openedUrls).toEqual(accepted ? [url] : []);
  });
});

describe("delivery", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("answers later, never during the call", async () => {
    const { shell, page } = pageIn("main");
    const done = page.invoke("log_message", { level: "info", message: "x" });
    expect(shell.logs).toEqual([]);
    await done;
    expect(shell.logs).toHaveLength(1);
  });

  it("settles under fake timers", async () => {
    vi.useFakeTimers();
    const { shell, page } = pageIn("main");
    const file = await page.openStore("settings.json");
    const seen: unknown[] = [];
    await file.onKeyChange("k", (value) => seen.push(value));
    void file.set("k", 1);
    await shell.flush();
    expect(seen).toEqual([1]);
    expect(shell.readFile("settings.json")).toBeUndefined();
    vi.advanceTimersByTime(100); // the service's own save, 100 ms after the last change
    expect(shell.readFile("settings.json")).toBe('{\n  "k": 1\n}');
  });

  it("holds a paused command until released", async () => {
    const { shell, page } = pageIn("main");
    const gate = shell.pause("notification.request_permission");
    let answer: string | undefined;
    void page.requestPermission().then((a) => (answer = a));
    await shell.flush();
    expect(answer).toBeUndefined();
    expect(gate.pending).toBe(1);
    gate.release();
    await shell.flush();
    expect(answer).toBe("granted");
  });
});
