// The frame probe's page. In the "main" window it makes frames inside itself: one from srcdoc, one
// from srcdoc and sandboxed, and one about:blank frame made by script. Once they have loaded it looks
// for the shell's message handler in each frame's window that it can reach, calls the shell through
// any it finds ("frame-probe reached the shell from ..."), and then reports through its own bridge as
// one log line: "frame-probe {...}", with whether each srcdoc frame's own script ran. The "settings"
// window does nothing.
"use strict";

const bridge = window.__tovuBridge;

function log(message) {
  return bridge.post(JSON.stringify({ cmd: "log_message", args: { level: "info", message } }));
}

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

async function probe() {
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
  await Promise.all(Object.values(frames).map((f) => Promise.race([f.loaded, new Promise((r) => setTimeout(r, 5000))])));
  const found = {};
  for (const [name, { frame }] of Object.entries(frames)) {
    const handler = handlerOf(frame.contentWindow);
    found[name] = { handler: handler !== null, ran: ran.has(name) };
    if (handler) {
      const message = "frame-probe reached the shell from the " + name + " frame";
      await handler.postMessage(JSON.stringify({ cmd: "log_message", args: { level: "info", message } }));
    }
  }
  await log("frame-probe " + JSON.stringify(found));
}

if (bridge && bridge.label === "main") {
  probe().catch((error) => log("frame-probe failed: " + String(error)));
}
