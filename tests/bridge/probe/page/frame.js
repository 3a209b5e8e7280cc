// The script of the probe's frames: calls the shell itself through the message handler if this frame's
// window has one, and once that call answered or was refused tells the page that it ran and how the
// call went.
"use strict";

const name = document.currentScript.dataset.frame;
const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tovu;

async function callShell() {
  if (!handler) return "no handler";
  const message = "probe reached the shell from the " + name + " frame's own script";
  try {
    await handler.postMessage(JSON.stringify({ cmd: "log_message", args: { level: "info", message } }));
    return "answered";
  } catch {
    return "refused";
  }
}

callShell().then((call) => parent.postMessage({ ran: name, call }, "*"));
