// The shared store cases (tests/store/change_cases.json), which the native store service and the real
// shell's two windows (the bridge probe) run too: the in-memory shell must answer each call and send
// each change, naming the window whose call made it, as the native shell does.
import { readFileSync } from "node:fs";
import { resolve as resolvePath } from "node:path";
import { describe, expect, it } from "vitest";
import type { StoreChange } from "../index";
import { createMemoryShell, createPlatform } from "./index";

interface Step {
  window: string;
  cmd: string;
  args: Record<string, unknown>;
  reply: unknown;
  copyOf?: string;
  changes?: unknown[];
}

// Vitest runs in frontend/ (its root), beside tests/.
const casesFile = resolvePath(process.cwd(), "../tests/store/change_cases.json");
const { cases } = JSON.parse(readFileSync(casesFile, "utf8")) as { cases: { name: string; steps: Step[] }[] };

/** The values the cases' "$NAME" placeholders stand for in one case (see the table's "about"). */
function bindings() {
  const values = new Map<string, unknown>();
  const isPlaceholder = (value: unknown): value is string => typeof value === "string" && value.startsWith("$");
  const resolve = (value: unknown): unknown => {
    if (isPlaceholder(value)) {
      if (!values.has(value)) throw new Error(`${value} is used before a reply gave it a value`);
      return values.get(value);
    }
    if (Array.isArray(value)) return value.map(resolve);
    if (value !== null && typeof value === "object")
      return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, resolve(v)]));
    return value;
  };
  /** `expected` with each placeholder bound now (to what `actual` holds there) or before replaced. */
  const bind = (expected: unknown, actual: unknown): unknown => {
    if (isPlaceholder(expected)) {
      if (values.has(expected)) return values.get(expected);
      for (const [other, value] of values) expect(actual, `${expected} is what ${other} already is`).not.toEqual(value);
      values.set(expected, actual);
      return actual;
    }
    if (Array.isArray(expected))
      return expected.map((item, i) => bind(item, Array.isArray(actual) ? actual[i] : undefined));
    if (expected !== null && typeof expected === "object") {
      const within = (actual ?? {}) as Record<string, unknown>;
      return Object.fromEntries(Object.entries(expected).map(([k, v]) => [k, bind(v, within[k])]));
    }
    return expected;
  };
  return { resolve, bind };
}

function expectCopyName(copy: unknown, file: string) {
  const form = new RegExp(
    `^${file.replace(/\./g, "\\.")}\\.corrupt-(\\d{4})(\\d{2})(\\d{2})T(\\d{2})(\\d{2})(\\d{2})Z(-[2-9]|-[1-9]\\d+)?$`,
  );
  const parts = form.exec(String(copy));
  expect(parts, `the copy's name ${String(copy)}`).not.toBeNull();
  const [y, mo, d, h, mi, s] = parts!.slice(1, 7).map(Number) as [number, number, number, number, number, number];
  expect(Math.abs(Date.UTC(y, mo - 1, d, h, mi, s) - Date.now())).toBeLessThan(60000);
}

describe("the shared store cases", () => {
  it("are there", () => {
    expect(cases.length).toBeGreaterThan(0);
  });

  it.each(cases.map((c) => [c.name, c] as const))("%s", async (_name, c) => {
    const labels = ["main", "settings"];
    const shell = createMemoryShell({ windows: labels, autoSaveMs: null });
    const received = new Map(labels.map((label) => [label, [] as StoreChange[]]));
    for (const label of labels)
      await createPlatform(shell.transport(label)).listen<StoreChange>("store-change", (change) =>
        received.get(label)!.push(change),
      );
    const { resolve, bind } = bindings();
    for (const [i, step] of c.steps.entries()) {
      const where = `step ${i + 1} (${step.window} ${step.cmd})`;
      const outcome = JSON.parse(
        await shell.transport(step.window).post(JSON.stringify({ cmd: step.cmd, args: resolve(step.args) })),
      ) as { ok: boolean; value?: unknown; error?: string };
      await shell.flush();
      expect(outcome, where).toEqual({ ok: true, value: bind(step.reply, outcome.value) });
      if (step.copyOf) expectCopyName((outcome.value as { copy: unknown }).copy, step.copyOf);
      for (const label of labels) {
        const got = received.get(label)!.splice(0);
        expect(got, `${where}: the changes the ${label} window received`).toEqual(bind(step.changes ?? [], got));
      }
    }
  });
});
