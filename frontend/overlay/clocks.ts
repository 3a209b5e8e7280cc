// The three clocks only the overlay runs: blinking, falling asleep, and the alarms' due check.
import type { AlarmStore } from "../alarms";
import type { CharacterStore } from "../character";
import {
  alarmPollIntervalMs,
  blinkMinWaitMs,
  blinkMs,
  blinkWaitSpreadMs,
  sleepAfterMs,
  sleepCheckIntervalMs,
} from "./overlayConstants";

/** Blinks an idle character every 5 to 10 s, each wait drawn afresh. Returns the stop. */
export function startBlinkLoop(character: CharacterStore, random: () => number = Math.random): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const schedule = () => {
    timer = setTimeout(
      () => {
        const state = character.getState();
        if (state.current() === "idle") state.react("blink", blinkMs);
        schedule();
      },
      blinkMinWaitMs + random() * blinkWaitSpreadMs,
    );
  };
  schedule();
  return () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
}

/**
 * Every 10 s: an idle standing character with no pointer activity for more than `sleepAfterMs` falls
 * asleep. A running phase or a chat request keeps it awake. Returns the stop.
 */
export function startSleepCheck(character: CharacterStore): () => void {
  const interval = setInterval(() => {
    const { base, lastActivityAt, setBase } = character.getState();
    if (base === "idle" && Date.now() - lastActivityAt > sleepAfterMs) setBase("sleepy");
  }, sleepCheckIntervalMs);
  return () => clearInterval(interval);
}

/** Every 5 s the alarms' due check, not awaited. Returns the stop. */
export function startAlarmPoll(alarms: AlarmStore): () => void {
  const interval = setInterval(() => {
    alarms
      .getState()
      .checkDue()
      .catch(() => {});
  }, alarmPollIntervalMs);
  return () => clearInterval(interval);
}
