// The shared call-and-reply cases (tests/bridge/call_cases.json), which the native shell's tests run
// too: the in-memory shell must give every call the reply the native shell gives.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { createMemoryShell } from "./memoryShell";

interface CallCase {
  name: string;
  window?: string;
  calls: { cmd: string; args: Record<string, unknown>; reply: unknown }[];
}

// Vitest runs in frontend/ (its root), beside tests/.
const casesFile = resolve(process.cwd(), "../tests/bridge/call_cases.json");
const { cases } = JSON.parse(readFileSync(casesFile, "utf8")) as { cases: CallCase[] };

describe("the shared call-and-reply cases", () => {
  it("are there", () => {
    expect(cases.length).toBeGreaterThan(0);
  });

  it.each(cases.map((c) => [c.name, c] as const))("%s", async (_name, c) => {
    const window = c.window ?? "main";
    const shell = createMemoryShell({ windows: ["main", "settings", "other"], autoSaveMs: null });
    const transport = shell.transport(window);
    for (const call of c.calls) {
      const reply: unknown = JSON.parse(await transport.post(JSON.stringify({ cmd: call.cmd, args: call.args })));
      expect(reply, call.cmd).toEqual(call.reply);
    }
  });
});
