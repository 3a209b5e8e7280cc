import { describe, expect, it } from "vitest";
import { createMemoryShell, openWindow } from "../platform/testing";

const loadHelpers = (shell = createMemoryShell()) =>
  openWindow(shell, "main", async () => ({ ...(await import("./logToShell")), ...(await import("./openUrl")) }));

describe("logToShell", () => {
  it("writes one line per call without waiting", async () => {
    const shell = createMemoryShell();
    const { logToShell } = await loadHelpers(shell);
    expect(logToShell("info", "overlay ready")).toBeUndefined();
    logToShell("error", "bootstrap settings: disk full");
    expect(shell.logs).toEqual([]);
    await shell.flush();
    expect(shell.logs).toEqual(["[webview:info] overlay ready", "[webview:error] bootstrap settings: disk full"]);
  });

  it("loses a failed line without a rejection", async () => {
    const shell = createMemoryShell();
    const { logToShell } = await loadHelpers(shell);
    shell.fail("log_message", "stdout closed", 1);
    logToShell("info", "lost");
    logToShell("info", "kept");
    await shell.flush();
    expect(shell.logs).toEqual(["[webview:info] kept"]);
  });
});

describe("openUrl", () => {
  it("hands the address to the opener", async () => {
    const shell = createMemoryShell();
    const { openUrl } = await loadHelpers(shell);
    await openUrl("https://tovu.example/auth/desktop?port=1&state=s");
    expect(shell.openedUrls).toEqual(["https://tovu.example/auth/desktop?port=1&state=s"]);
  });

  it("rejects with the opener's error text", async () => {
    const shell = createMemoryShell();
    const { openUrl } = await loadHelpers(shell);
    shell.fail("opener.open_url", "no default browser", 1);
    await expect(openUrl("https://tovu.example/")).rejects.toBe("no default browser");
  });
});
