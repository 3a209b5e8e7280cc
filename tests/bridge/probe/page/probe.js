// The bridge probe's page. In the "main" window it tries the bridge as the shell gives it to a page,
// and reports each finding through its own bridge as one log line, "probe NAME {...}":
//
// - frames: it makes frames inside itself, one from srcdoc, one from srcdoc and sandboxed, and one
//   about:blank frame made by script. Once they have loaded it looks for the shell's message handler
//   in each frame's window that it can reach and calls the shell through any it finds ("probe reached
//   the shell from ..."); the report says, for each frame, whether it had a handler and whether the
//   srcdoc's own script ran (frame.js does the same from inside).
// - store-change: the change event of a store.set made by this window, as it arrived.
//
// The "settings" window does nothing.
"use strict";

const bridge = window.__tovuBridge;

async function invoke(cmd, args) {
  const outcome = JSON.parse(await bridge.post(JSON.stringify({ cmd, args })));
  if (!outcome.ok) throw outcome.error;
  return outcome.value;
}

const report = (name, value) =>
  invoke("log_message", { level: "info", message: "probe " + name + " " + JSON.stringify(value) });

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
  const loaded = new Promise((resolve) => frame.addEventListener("load", resolve, { once: true }));
  document.body.appendChild(frame);
  return { frame, loaded };
}

async function probeFrames() {
  const ran = new Set();
  window.addEventListener("message", (event) => {
    if (event.data && typeof event.data.ran === "string") ran.add(event.data.ran);
  });
  const srcdoc = (name) => '<!doctype html><script src="/frame.js" data-frame="' + name + '"></script>';
  const frames = {
    srcdoc: makeFrame({ srcdoc: srcdoc("srcdoc") }),
    sandboxed: makeFrame({ srcdoc: srcdoc("sandboxed"), sandbox: "allow-scripts" }),
    blank: makeFrame({}),
  };
  const settled = (f) => Promise.race([f.loaded, new Promise((resolve) => setTimeout(resolve, 5000))]);
  await Promise.all(Object.values(frames).map(settled));
  const found = {};
  for (const [name, { frame }] of Object.entries(frames)) {
    const handler = handlerOf(frame.contentWindow);
    found[name] = { handler: handler !== null, ran: ran.has(name) };
    if (handler) {
      const message = "probe reached the shell from the " + name + " frame";
      await handler.postMessage(JSON.stringify({ cmd: "log_message", args: { level: "info", message } }));
    }
  }
  await report("frames", found);
}

async function probeStoreChange() {
  const heard = new Promise((resolve) => {
    bridge.onEvent = (envelope) => {
      if (envelope.event === "store-change") resolve(envelope.payload);
    };
  });
  await invoke("event.listen", { event: "store-change" });
  const rid = await invoke("store.load", { path: "probe.json" });
  await invoke("store.set", { rid, key: "probe", value: 1 });
  await report("store-change", await heard);
}

if (bridge && bridge.label === "main") {
  probeFrames()
    .then(probeStoreChange)
    .catch((error) => invoke("log_message", { level: "error", message: "probe failed: " + String(error) }));
}
