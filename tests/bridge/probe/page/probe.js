// The bridge probe's page. It tries the bridge as the shell gives it to a page, and the "main" window
// reports each finding through its own bridge as one log line, "probe NAME {...}":
//
// - frames: it makes frames inside itself, each a script-made about:blank frame (the page's policy
//   lets no frame load a document of its own: a srcdoc frame never runs): one given the frames' script
//   (frame.js) as a script element, one whose document the page writes as markup that loads it, and one
//   sandboxed (scripts allowed) given it as a script element. The frames' script looks for the shell's
//   message handler in its own window, calls the shell through it if it has one, and once that call
//   answered or was refused tells the page that it ran and how its call went. The page waits for
//   every frame's word, then looks for the handler in each frame's window and calls the shell through
//   any it finds ("probe reached the shell from ..."). The report says, for each frame, whether the
//   page found a handler, whether the frame's script ran and how its own call went ("no handler" when
//   it found none).
// - store-cases: the shared store cases (tests/store/change_cases.json, served as
//   /cases/change_cases.json), each step's call made from the window the case names, with the
//   change events each of the two windows received for it; the report holds, for each case, what
//   did not match (empty when all did).
//
// The "settings" window follows the main window's orders (events "probe-hello", "probe-call" and
// "probe-collect", each answered with "probe-result") and records the store changes it receives.
"use strict";

const bridge = window.__tovuBridge;
const MARK_FILE = "probe-mark.json";
const WAIT_MS = 30000;

async function post(cmd, args) {
  return JSON.parse(await bridge.post(JSON.stringify({ cmd, args })));
}

async function invoke(cmd, args) {
  const outcome = await post(cmd, args);
  if (!outcome.ok) throw outcome.error;
  return outcome.value;
}

const report = (name, value) =>
  invoke("log_message", {
    level: "info",
    message: "probe " + name + " " + JSON.stringify(value),
  });

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(test, ms) {
  const deadline = Date.now() + ms;
  while (!test()) {
    if (Date.now() >= deadline) return false;
    await sleep(20);
  }
  return true;
}

// One handler per event; the bridge hands every event to onEvent.
const handlers = new Map();
if (bridge) {
  bridge.onEvent = (envelope) => {
    const handler = handlers.get(envelope.event);
    if (handler) handler(envelope.payload);
  };
}
async function on(event, handler) {
  handlers.set(event, handler);
  await invoke("event.listen", { event });
}

// The store changes this window received, in order.
const received = [];

// -- frames ------------------------------------------------------------------------------------

function handlerOf(view) {
  try {
    return (view && view.webkit && view.webkit.messageHandlers && view.webkit.messageHandlers.tovu) || null;
  } catch {
    return null; // another origin
  }
}

function makeFrame(attributes) {
  const frame = document.createElement("iframe");
  for (const [name, value] of Object.entries(attributes)) frame.setAttribute(name, value);
  document.body.appendChild(frame);
  return frame;
}

const FRAME_SCRIPT = new URL("/frame.js", location.href).href;

function giveScript(frame, name) {
  const script = frame.contentDocument.createElement("script");
  script.src = FRAME_SCRIPT;
  script.dataset.frame = name;
  frame.contentDocument.body.appendChild(script);
}

async function probeFrames() {
  // What each frame's script said: how its own call went.
  const words = new Map();
  window.addEventListener("message", (event) => {
    const data = event.data;
    if (data && typeof data.ran === "string" && !words.has(data.ran)) words.set(data.ran, data.call);
  });
  const frames = {
    blank: makeFrame({}),
    written: makeFrame({}),
    sandboxed: makeFrame({ sandbox: "allow-scripts allow-same-origin" }),
  };
  giveScript(frames.blank, "blank");
  giveScript(frames.sandboxed, "sandboxed");
  const written = frames.written.contentDocument;
  written.open();
  written.write('<!doctype html><script src="' + FRAME_SCRIPT + '" data-frame="written"></script>');
  written.close();

  await until(() => Object.keys(frames).every((name) => words.has(name)), WAIT_MS);
  const found = {};
  for (const [name, frame] of Object.entries(frames)) {
    const handler = handlerOf(frame.contentWindow);
    found[name] = {
      handler: handler !== null,
      ran: words.has(name),
      call: words.get(name) ?? null,
    };
    if (handler) {
      const message = "probe reached the shell from the " + name + " frame";
      await handler.postMessage(
        JSON.stringify({
          cmd: "log_message",
          args: { level: "info", message },
        }),
      );
    }
  }
  await report("frames", found);
}

// -- the store cases -------------------------------------------------------------------------

// The values the cases' "$NAME" placeholders stand for in one case (see the table's "about").
function bindings() {
  const values = new Map();
  const isPlaceholder = (value) => typeof value === "string" && value.startsWith("$");
  const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
  const resolve = (value) => {
    if (isPlaceholder(value)) return values.has(value) ? values.get(value) : value;
    if (Array.isArray(value)) return value.map(resolve);
    if (value && typeof value === "object")
      return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, resolve(v)]));
    return value;
  };
  // Null when `actual` matches `expected` (binding the placeholders seen first), else what differs.
  const match = (expected, actual) => {
    if (isPlaceholder(expected)) {
      if (values.has(expected))
        return same(values.get(expected), actual) ? null : expected + " was " + JSON.stringify(values.get(expected));
      for (const [other, value] of values)
        if (same(value, actual)) return expected + " is " + JSON.stringify(actual) + ", which " + other + " already is";
      values.set(expected, actual);
      return null;
    }
    const differs = "expected " + JSON.stringify(expected) + ", got " + JSON.stringify(actual);
    if (Array.isArray(expected)) {
      if (!Array.isArray(actual) || actual.length !== expected.length) return differs;
      for (let i = 0; i < expected.length; i++) {
        const why = match(expected[i], actual[i]);
        if (why) return why;
      }
      return null;
    }
    if (expected && typeof expected === "object") {
      if (!actual || typeof actual !== "object" || Array.isArray(actual)) return differs;
      const keys = Object.keys(expected);
      if (keys.length !== Object.keys(actual).length || !keys.every((k) => k in actual)) return differs;
      for (const k of keys) {
        const why = match(expected[k], actual[k]);
        if (why) return why;
      }
      return null;
    }
    return same(expected, actual) ? null : differs;
  };
  return { resolve, match };
}

// What is wrong with a copy's name: NAME.corrupt-YYYYMMDDTHHMMSSZ[-N], the time within a minute of now (UTC).
function copyNameFault(copy, file) {
  const form = new RegExp(
    "^" +
      file.replace(/\./g, "\\.") +
      "\\.corrupt-(\\d{4})(\\d{2})(\\d{2})T(\\d{2})(\\d{2})(\\d{2})Z(-[2-9]|-[1-9]\\d+)?$",
  );
  const parts = typeof copy === "string" ? form.exec(copy) : null;
  if (!parts) return "the copy's name " + JSON.stringify(copy) + " is not the form of " + file + "'s copies";
  const [y, mo, d, h, mi, s] = parts.slice(1, 7).map(Number);
  if (Math.abs(Date.UTC(y, mo - 1, d, h, mi, s) - Date.now()) > 60000)
    return "the copy's name " + copy + " does not hold the time now in UTC";
  return null;
}

// The changes received before the change of MARK_FILE's key "mark" to `mark` (which is dropped too).
async function takeUntilMark(mark) {
  const isMark = (c) => c.path === MARK_FILE && c.key === "mark" && c.value === mark;
  const seen = await until(() => received.some(isMark), WAIT_MS);
  if (!seen) return { changes: received.splice(0), mark: false };
  const taken = received.splice(0, received.findIndex(isMark) + 1);
  return { changes: taken.filter((c) => c.path !== MARK_FILE), mark: true };
}

async function follow() {
  await on("store-change", (change) => received.push(change));
  const answer = (id, outcome) =>
    invoke("event.emit_to", {
      target: "main",
      event: "probe-result",
      payload: { id, outcome },
    });
  await on("probe-hello", ({ id }) => answer(id, "ready"));
  await on("probe-call", async ({ id, cmd, args }) => answer(id, await post(cmd, args)));
  await on("probe-collect", async ({ id, mark }) => answer(id, await takeUntilMark(mark)));
}

async function lead() {
  await on("store-change", (change) => received.push(change));
  const waiting = new Map();
  let nextId = 1;
  await on("probe-result", ({ id, outcome }) => waiting.get(id)?.(outcome));
  // An order to the settings window and its answer; undefined when none came within `ms`.
  const ask = async (event, payload, ms) => {
    const id = nextId++;
    const answered = new Promise((resolve) => waiting.set(id, resolve));
    await invoke("event.emit_to", {
      target: "settings",
      event,
      payload: { ...payload, id },
    });
    const outcome = await Promise.race([answered, sleep(ms)]);
    waiting.delete(id);
    return outcome;
  };
  // The settings window listens once its page has run: until then an order would find no one.
  const deadline = Date.now() + WAIT_MS;
  while ((await ask("probe-hello", {}, 500)) !== "ready") {
    if (Date.now() >= deadline) throw new Error("the settings window never answered");
  }

  const { cases } = await (await fetch("/cases/change_cases.json")).json();
  const markRid = await invoke("store.load", { path: MARK_FILE });
  let mark = 0;
  const results = {};
  for (const c of cases) {
    const problems = [];
    const { resolve, match } = bindings();
    for (const [i, step] of c.steps.entries()) {
      const where = "step " + (i + 1) + " (" + step.window + " " + step.cmd + ")";
      const args = resolve(step.args);
      const outcome =
        step.window === "main" ? await post(step.cmd, args) : await ask("probe-call", { cmd: step.cmd, args }, WAIT_MS);
      if (!outcome) problems.push(where + ": the settings window did not answer");
      else if (!outcome.ok) problems.push(where + ": refused: " + outcome.error);
      else {
        const why = match(step.reply, outcome.value);
        if (why) problems.push(where + ": the reply: " + why);
        const fault = step.copyOf ? copyNameFault(outcome.value.copy, step.copyOf) : null;
        if (fault) problems.push(where + ": " + fault);
      }
      // Every change of the step reached each window before the mark set after it.
      mark += 1;
      await invoke("store.set", { rid: markRid, key: "mark", value: mark });
      const heard = {
        main: await takeUntilMark(mark),
        settings: await ask("probe-collect", { mark }, WAIT_MS),
      };
      for (const [label, got] of Object.entries(heard)) {
        if (!got || !got.mark) problems.push(where + ": the " + label + " window did not receive the mark after it");
        const why = match(step.changes ?? [], got ? got.changes : null);
        if (why) problems.push(where + ": the changes the " + label + " window received: " + why);
      }
    }
    results[c.name] = problems;
  }
  await report("store-cases", results);
}

if (bridge && bridge.label === "settings") {
  follow().catch((error) =>
    invoke("log_message", {
      level: "error",
      message: "probe failed: " + String(error),
    }),
  );
}
if (bridge && bridge.label === "main") {
  probeFrames()
    .then(lead)
    .catch((error) =>
      invoke("log_message", {
        level: "error",
        message: "probe failed: " + String(error),
      }),
    );
}
