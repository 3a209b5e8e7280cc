// The bridge benchmark's page. In the "main" window it times CALLS sequential calls of the shell's
// cheapest command, each encoded and decoded as the front end's client does, beside the same number of
// promises that the page resolves itself with a reply of the same shape, and of calls of a name the
// shell does not know (the trip without the command). It reports the samples through
// the bridge as log lines: "bench-bridge part ..." holding the parts of its JSON text in order, then
// "bench-bridge end". The "settings" window does nothing.
"use strict";

const CALLS = 10000;
const WARM_UP = 500;
const REPORT_PART = 16000;

const bridge = window.__tovuBridge;

function readOutcome(reply) {
  const outcome = JSON.parse(reply);
  if (!outcome || typeof outcome.ok !== "boolean") throw "malformed reply from the shell: " + reply;
  if (outcome.ok) return outcome.value === undefined ? null : outcome.value;
  throw outcome.error;
}

async function invoke(cmd, args) {
  return readOutcome(await bridge.post(JSON.stringify({ cmd, args })));
}

// A name the shell does not know: the same trip, answered with a rejection before any command runs.
async function unknownCommand(cmd, args) {
  try {
    await invoke("bench_" + cmd, args);
  } catch (error) {
    if (typeof error !== "string" || !error.endsWith(" not found")) throw error;
    return null;
  }
  throw "an unknown command was answered";
}

async function selfResolved(cmd, args) {
  const message = JSON.stringify({ cmd, args });
  const reply = await new Promise((resolve) => resolve(message.length >= 0 ? '{"ok":true,"value":null}' : ""));
  return readOutcome(reply);
}

// performance.now() moves in steps (1 ms in WebKit), far coarser than one call. Each sample is
// therefore timed from a step edge: a call starts on an edge; on its reply the page counts how many
// clock reads pass before the next edge, and a calibrated count of reads per millisecond turns that
// into the part of the last step that had elapsed. The next call starts on that edge.
function timerStep() {
  let step = Infinity;
  for (let i = 0; i < 50; i++) {
    const a = performance.now();
    let b = performance.now();
    while (b === a) b = performance.now();
    step = Math.min(step, b - a);
  }
  return step;
}

function nextEdge() {
  const now = performance.now();
  let edge = performance.now();
  while (edge === now) edge = performance.now();
  return edge;
}

// Clock reads per millisecond, the median of a few 10 ms windows that start at an edge.
function readsPerMs() {
  const rates = [];
  for (let i = 0; i < 7; i++) {
    const start = nextEdge();
    let reads = 0;
    while (performance.now() - start < 10) reads++;
    rates.push(reads / 10);
  }
  rates.sort((a, b) => a - b);
  return rates[3];
}

async function series(call, count, step) {
  const samples = new Array(count);
  let rate = readsPerMs();
  let started = nextEdge();
  for (let i = 0; i < count; i++) {
    await call("log_message", { level: "info", message: "bench call " + i });
    const last = performance.now();
    let reads = 0;
    while (performance.now() === last) reads++;
    samples[i] = last + step - reads / rate - started;
    if (i % 1000 === 999) rate = readsPerMs();
    started = i % 1000 === 999 ? nextEdge() : last + step;  // the edge the count ended on
  }
  return samples;
}

// The whole series' time, without the edge waits: the mean round trip.
async function wall(call, count) {
  const started = performance.now();
  for (let i = 0; i < count; i++) await call("log_message", { level: "info", message: "bench call " + i });
  return performance.now() - started;
}

async function run() {
  const step = timerStep();
  await series(invoke, WARM_UP, step);
  await series(selfResolved, WARM_UP, step);
  const bridgeSamples = await series(invoke, CALLS, step);
  const referenceSamples = await series(selfResolved, CALLS, step);
  const unknownSamples = await series(unknownCommand, CALLS, step);
  const report = {
    calls: CALLS,
    timer_step_ms: step,
    reads_per_ms: readsPerMs(),
    bridge: { wall_ms: await wall(invoke, CALLS), samples_ms: bridgeSamples },
    reference: { wall_ms: await wall(selfResolved, CALLS), samples_ms: referenceSamples },
    unknown: { wall_ms: await wall(unknownCommand, CALLS), samples_ms: unknownSamples },
  };
  // A log line holds at most 64 KiB: the report goes in parts, then an end line.
  const text = JSON.stringify(report);
  for (let at = 0; at < text.length; at += REPORT_PART) {
    await invoke("log_message", { level: "info", message: "bench-bridge part " + text.slice(at, at + REPORT_PART) });
  }
  await invoke("log_message", { level: "info", message: "bench-bridge end" });
}

if (bridge && bridge.label === "main") {
  run().catch((error) => {
    bridge.post(JSON.stringify({ cmd: "log_message", args: { level: "error", message: "bench-bridge failed: " + String(error) } }));
  });
}
