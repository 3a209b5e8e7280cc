// @vitest-environment node
// The import rule as the linter applies it, on made-up files in the real folders.
import { ESLint } from "eslint";
import { beforeAll, describe, expect, it } from "vitest";

const eslint = new ESLint({ cwd: import.meta.dirname });

async function restricted(filePath: string, code: string): Promise<string[]> {
  const [result] = await eslint.lintText(code, { filePath });
  // A snippet the parser could not read would pass for allowed.
  expect(result!.fatalErrorCount).toBe(0);
  return result!.messages
    .filter((m) => m.ruleId === "no-restricted-imports" || m.ruleId === "no-restricted-syntax")
    .map((m) => code.split("\n")[m.line - 1]!.trim());
}

describe("the import rule", () => {
  // The first run loads the config and the TypeScript parser (seconds on a loaded machine).
  beforeAll(() => eslint.lintText("", { filePath: "overlay/sample.ts" }), 120_000);

  it.each<[string, string, string, boolean]>([
    ["another module's index", "overlay/sample.ts", 'import { settingsStore } from "../foundation";', true],
    [
      "another module's index by name",
      "overlay/sample.ts",
      'import { settingsStore } from "../foundation/index";',
      true,
    ],
    [
      "a file inside another module",
      "overlay/sample.ts",
      'import { settingsStore } from "../foundation/settingsStore";',
      false,
    ],
    [
      "a type from inside another module",
      "alarms/sample.ts",
      'import type { CharacterState } from "../character/manifest";',
      false,
    ],
    [
      "a re-export from inside another module",
      "focus/sample.ts",
      'export { deepMerge } from "../foundation/deepMerge";',
      false,
    ],
    ["a deep file from a sub-folder", "overlay/view/sample.ts", 'import { page } from "../../platform/page";', false],
    ["a file of its own module", "overlay/sample.ts", 'import { dragThresholdPx } from "./overlayConstants";', true],
    [
      "its own module from a sub-folder",
      "overlay/view/sample.ts",
      'import { dragThresholdPx } from "../overlayConstants";',
      true,
    ],
    [
      "the test shell in production code",
      "overlay/sample.ts",
      'import { createMemoryShell } from "../platform/testing";',
      false,
    ],
    [
      "the test shell in a test",
      "overlay/sample.test.ts",
      'import { createMemoryShell } from "../platform/testing";',
      true,
    ],
    ["a deep file in a test", "overlay/sample.test.ts", 'import { alarmStore } from "../alarms/alarmStore";', false],
    [
      "a deep file loaded by import()",
      "overlay/sample.test.ts",
      'export const load = () => import("../alarms/alarmStore");',
      false,
    ],
    ["an index loaded by import()", "overlay/sample.test.ts", 'export const load = () => import("../alarms");', true],
  ])("%s", async (_name, filePath, code, allowed) => {
    expect(await restricted(filePath, code)).toEqual(allowed ? [] : [code]);
  });
});
