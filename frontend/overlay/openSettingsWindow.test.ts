import { describe, expect, it } from "vitest";
import { createMemoryShell, openWindow } from "../platform/testing";

async function open(windows: string[]) {
  const shell = createMemoryShell({ windows });
  const { openSettingsWindow } = await openWindow(shell, "main", () => import("./openSettingsWindow"));
  return { shell, run: openSettingsWindow };
}

describe("openSettingsWindow", () => {
  it("shows the settings window, then gives it the focus", async () => {
    const { shell, run } = await open(["main", "settings"]);
    await run();
    expect(shell.window("settings")).toMatchObject({ visible: true, focused: true });
    expect(shell.calls.map((call) => call.cmd)).toEqual(["window.get_all_windows", "window.show", "window.set_focus"]);
  });

  it("does nothing without a settings window", async () => {
    const { shell, run } = await open(["main"]);
    await run();
    expect(shell.calls.map((call) => call.cmd)).toEqual(["window.get_all_windows"]);
  });

  it("a failed show ends it before the focus and reaches the caller", async () => {
    const { shell, run } = await open(["main", "settings"]);
    shell.fail("window.show", "cannot map");
    await expect(run()).rejects.toBe("cannot map");
    expect(shell.calls.some((call) => call.cmd === "window.set_focus")).toBe(false);
  });
});
