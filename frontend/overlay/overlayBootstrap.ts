// The overlay's start-up: the stores of this window in a fixed order, then the character.
import { alarmStore, setAlarmCharacter } from "../alarms";
import { characterAssetBase, characterStore, loadManifest, type CharacterManifest } from "../character";
import { setChatCharacter } from "../chat";
import { focusTimerStore, setFocusCharacter } from "../focus";
import { logToShell, settingsStore } from "../foundation";
import { failureText } from "./failureText";
import { greetingLine, greetingMs } from "./overlayConstants";

/** Starts loading an image only to warm the page's cache; the result is not kept. */
export function warmImage(url: string): void {
  const image = new Image();
  image.src = url;
}

/** Every pose path of the manifest, in the group's order; none when the group is absent. */
export function posePaths(manifest: CharacterManifest): string[] {
  const poses: unknown = manifest?.assets?.poses;
  if (typeof poses !== "object" || poses === null) return [];
  return Object.values(poses as Record<string, unknown>).filter((path): path is string => typeof path === "string");
}

export interface BootstrapOptions {
  /** False once the screen went away: the character is then neither drawn nor greets. */
  isMounted: () => boolean;
  /** Receives the loaded manifest; from then on the character is drawn. */
  onManifest: (manifest: CharacterManifest) => void;
  /** Starts loading every pose picture (in the manifest's order); by default only warms the page's cache. */
  warmPoses?: (urls: string[], manifest: CharacterManifest) => void;
}

/**
 * Each step waits for the one before. A store that fails to start is logged and skipped; a manifest
 * that cannot be loaded ends the start-up quietly, with nothing drawn.
 */
export async function runOverlayBootstrap({ isMounted, onManifest, warmPoses }: BootstrapOptions): Promise<void> {
  // The overlay's character is the one the timer, the alarms and the chat drive.
  setFocusCharacter(() => characterStore.getState());
  setAlarmCharacter(() => characterStore.getState());
  setChatCharacter(() => characterStore.getState());
  const stores: [string, () => Promise<void>][] = [
    ["settings", () => settingsStore.getState().init()],
    ["pomodoro", () => focusTimerStore.getState().init()],
    ["alarms", () => alarmStore.getState().init()],
  ];
  for (const [part, init] of stores) {
    try {
      await init();
    } catch (error) {
      logToShell("error", `bootstrap ${part}: ${failureText(error)}`);
    }
  }

  let manifest: CharacterManifest;
  try {
    manifest = await loadManifest();
  } catch {
    return;
  }
  if (!isMounted()) return;
  onManifest(manifest);
  const urls = posePaths(manifest).map((path) => `${characterAssetBase}/${path}`);
  if (warmPoses) warmPoses(urls, manifest);
  else for (const url of urls) warmImage(url);
  logToShell("info", "overlay ready");
  characterStore.getState().react("hover", greetingMs, greetingLine);
}
