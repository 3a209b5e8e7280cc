// The script of the probe's srcdoc frames: tells the page that it ran, and calls the shell itself
// through the message handler if this frame has one.
"use strict";

const name = document.currentScript.dataset.frame;
const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tovu;
if (handler) {
  const message = "probe reached the shell from the " + name + " frame's own script";
  handler.postMessage(JSON.stringify({ cmd: "log_message", args: { level: "info", message } }));
}
parent.postMessage({ ran: name }, "*");
