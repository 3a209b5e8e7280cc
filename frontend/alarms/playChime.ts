/** The four tones of the chime: start offset in seconds and frequency in Hz. */
export const chimeTones: readonly { offset: number; frequency: number }[] = [
  { offset: 0, frequency: 880 },
  { offset: 0.4, frequency: 1174.66 },
  { offset: 0.8, frequency: 880 },
  { offset: 1.2, frequency: 1174.66 },
];

/** The context outlives the 1.7 s of sound by a margin, then is closed. */
export const chimeCloseAfterMs = 2500;

const quiet = 0.0001;
const peak = 0.22;

/**
 * Plays a short synthesized chime. Never throws: without audio, or when anything in making the context
 * or scheduling the tones fails, there is simply no sound.
 */
export function playChime(): void {
  let context: AudioContext;
  try {
    context = new AudioContext();
  } catch {
    return;
  }
  // Closed in every case once made, so that a failed scheduling does not leave a context open.
  setTimeout(() => {
    try {
      void context.close().catch(() => {});
    } catch {
      // the outcome of the close does not matter
    }
  }, chimeCloseAfterMs);
  try {
    void context.resume().catch(() => {});
    for (const { offset, frequency } of chimeTones) {
      const start = context.currentTime + offset;
      const oscillator = context.createOscillator();
      const gain = context.createGain();
      oscillator.type = "sine";
      oscillator.frequency.value = frequency;
      oscillator.connect(gain);
      gain.connect(context.destination);
      gain.gain.setValueAtTime(quiet, start);
      gain.gain.exponentialRampToValueAtTime(peak, start + 0.02);
      gain.gain.exponentialRampToValueAtTime(quiet, start + 0.45);
      oscillator.start(start);
      oscillator.stop(start + 0.5);
    }
  } catch {
    // no sound; the caller goes on
  }
}
