// Test support for the overlay: a fresh page of the overlay window over a memory shell, and a
// character manifest served by a stubbed fetch.
import { vi } from "vitest";
import type { CharacterManifest } from "../character";
import { openWindow, type MemoryShell } from "../platform/testing";

export const testManifest: CharacterManifest = {
  characterId: "tovu",
  version: "v1",
  displayName: "Tovu",
  styleKeywords: [],
  negativeRules: [],
  assets: {
    concept: { master_reference: "concept/master_reference.png" },
    poses: {
      idle_default: "poses/idle_default.png",
      idle_blink: "poses/idle_blink.png",
      greeting: "poses/greeting.png",
      click_react: "poses/click_react.png",
      surprised: "poses/surprised.png",
      alarm_alert: "poses/alarm_alert.png",
    },
    effects: { heart_effect: "effects/heart_effect.png", sparkle_effect: "effects/sparkle_effect.png" },
  },
};

/** Serves `manifest` (or fails with `failure`) to the page's fetch; returns the fetch mock. */
export function serveManifest(manifest: CharacterManifest | null = testManifest, failure = "no such file") {
  const fetchMock = vi.fn(async (url: string) => {
    if (manifest === null) throw new TypeError(failure);
    return { json: async () => structuredClone(manifest), url } as unknown as Response;
  });
  vi.stubGlobal("fetch", fetchMock);
  return fetchMock;
}

/** Records the images the page starts loading, without loading them. */
export function recordImages(): string[] {
  const requested: string[] = [];
  vi.stubGlobal(
    "Image",
    class {
      set src(url: string) {
        requested.push(url);
      }
    },
  );
  return requested;
}

/** A fresh overlay page in window "main": its own stores and screen. */
export function loadOverlayPage(shell: MemoryShell) {
  return openWindow(shell, "main", async () => {
    const [bootstrap, screen, { settingsStore }, { characterStore }, { focusTimerStore }, { alarmStore }] =
      await Promise.all([
        import("./overlayBootstrap"),
        import("./OverlayWindow"),
        import("../foundation"),
        import("../character"),
        import("../focus"),
        import("../alarms"),
      ]);
    return { ...bootstrap, ...screen, settingsStore, characterStore, focusTimerStore, alarmStore };
  });
}
