import { act, cleanup, render, screen } from "@testing-library/preact";
import { afterEach, expect, it, vi } from "vitest";
import { createMemoryShell, openWindow, type MemoryShell } from "../platform/testing";

// Each screen throws while it draws; the sign-in gate in front of it is the real one.
vi.mock("../overlay", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../overlay")>()),
  OverlayWindow: () => {
    throw new TypeError("overlay broke");
  },
}));
vi.mock("../settings", () => ({
  SettingsWindow: () => {
    throw new RangeError("settings broke");
  },
}));

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  document.documentElement.className = "";
});

async function settle(shell: MemoryShell) {
  for (let i = 0; i < 3; i++) {
    await act(async () => {
      await shell.flush();
    });
  }
}

it.each([
  ["main", "overlay", "TypeError: overlay broke"],
  ["settings", "settings", "RangeError: settings broke"],
])("a screen that throws in window %s leaves a line of its own and a log line", async (label, name, error) => {
  vi.stubGlobal(
    "fetch",
    vi.fn(async () => Response.json({ credits: 5 })),
  );
  const shell = createMemoryShell({ files: { "auth.json": { auth: { session: { token: "t", user: {} } } } } });
  const page = await openWindow(shell, label, async () => ({
    ...(await import("./AppRoot")),
    ...(await import("../foundation")),
  }));
  render(<page.AppRoot />);
  await settle(shell);
  expect(screen.getByRole("alert").textContent).toBe(page.screenFailedText);
  expect(shell.logs).toContain(`[webview:error] render ${name}: ${error}`);
});
