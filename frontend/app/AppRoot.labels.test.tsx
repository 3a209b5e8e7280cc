import { cleanup, render } from "@testing-library/preact";
import type { ComponentChildren } from "preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createMemoryShell, openWindow } from "../platform/testing";

// The screen is chosen by the window's label alone; the gate in front of it is passed through here.
vi.mock("../account", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../account")>()),
  SignInGate: ({ children }: { children: ComponentChildren }) => <>{children}</>,
}));

beforeEach(() => {
  // Nothing is served: the screens start without a manifest or a balance.
  vi.stubGlobal(
    "fetch",
    vi.fn(async () => {
      throw new TypeError("Load failed");
    }),
  );
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  document.documentElement.className = "";
});

describe("AppRoot", () => {
  it.each([
    ["main", "overlay", false],
    ["settings", "settings", true],
    ["companion", "overlay", false],
  ])("in the window labelled %s chooses the %s screen", async (label, screen, settingsClass) => {
    const shell = createMemoryShell({ windows: ["main", "settings", "companion"] });
    const { AppRoot } = await openWindow(shell, label, () => import("./AppRoot"));
    const { container } = render(<AppRoot />);
    expect(container.querySelector("[data-screen]")?.getAttribute("data-screen")).toBe(screen);
    expect(document.documentElement.classList.contains("settings-window")).toBe(settingsClass);
  });
});
