import { cleanup, render } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { createMemoryShell, openWindow } from "../platform/testing";

afterEach(() => {
  cleanup();
  document.documentElement.className = "";
});

describe("AppRoot", () => {
  it.each([
    ["main", "overlay", false],
    ["settings", "settings", true],
    ["companion", "overlay", false],
  ])("in the window labelled %s shows the %s screen", async (label, screen, settingsClass) => {
    const shell = createMemoryShell({ windows: ["main", "settings", "companion"] });
    const { AppRoot } = await openWindow(shell, label, () => import("./AppRoot"));
    const { container } = render(<AppRoot />);
    expect(container.querySelector("[data-screen]")?.getAttribute("data-screen")).toBe(screen);
    expect(document.documentElement.classList.contains("settings-window")).toBe(settingsClass);
  });
});
