// Always on top and click-through, kept in step with the settings and with a held alarm.
import type { CharacterStore } from "../character";
import type { SettingsStore } from "../foundation";
import type { PlatformWindow } from "../platform";

interface ModeInputs {
  loaded: boolean;
  hold: boolean;
  alwaysOnTop: boolean;
  clickThrough: boolean;
}

/** A held reaction keeps the window on top even when the user turned that off. */
export function applyWindowModes(window: PlatformWindow, { hold, alwaysOnTop, clickThrough }: ModeInputs): void {
  window.setAlwaysOnTop(hold || alwaysOnTop).catch(() => {});
  window.setIgnoreCursorEvents(clickThrough).catch(() => {});
}

/**
 * Applies the modes once the settings are loaded (at once when they already are) and again at every
 * change of the hold or of either setting. Before the settings are loaded the window keeps the modes
 * of its definition. Returns the stop.
 */
export function followWindowModes(
  window: PlatformWindow,
  settings: SettingsStore,
  character: CharacterStore,
): () => void {
  const read = (): ModeInputs => {
    const { loaded, settings: record } = settings.getState();
    return {
      loaded,
      hold: Boolean(character.getState().hold),
      alwaysOnTop: Boolean(record.overlay?.alwaysOnTop),
      clickThrough: Boolean(record.overlay?.clickThrough),
    };
  };
  let last = read();
  if (last.loaded) applyWindowModes(window, last);

  const check = () => {
    const next = read();
    const previous = last;
    last = next;
    if (!next.loaded) return;
    const changed =
      !previous.loaded ||
      next.hold !== previous.hold ||
      next.alwaysOnTop !== previous.alwaysOnTop ||
      next.clickThrough !== previous.clickThrough;
    if (changed) applyWindowModes(window, next);
  };
  const stopSettings = settings.subscribe(check);
  const stopCharacter = character.subscribe(check);
  return () => {
    stopSettings();
    stopCharacter();
  };
}
