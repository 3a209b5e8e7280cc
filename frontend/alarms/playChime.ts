/** The four tones of the chime: start offset in seconds and frequency in Hz. */
export const chimeTones: readonly { offset: number; frequency: number }[] = [
  { offset: 0, frequency: 880 },
  { offset: 0.4, frequency: 1174.66 },
  { offset: 0.8, frequency: 880 },
  { offset: 1.2, frequency: 1174.66 },
];

/** The context outlives the 1.7 s of sound by a margin, then is closed. */
export const chimeCloseAfterMs = 2500;

/** How long the chime sounds, from the first tone's start to the last one's end. */
const chimeLengthMs = 1700;

/** However the context behaves, it is closed this long after the call at the latest. */
const chimeCloseAtTheLatestMs = 10000;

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
  let closed = false;
  const close = () => {
    if (closed) return;
    closed = true;
    try {
      void context.close().catch(() => {});
    } catch {
      // the outcome of the close does not matter
    }
  };
  // The first audio context of a run can take a second or more to start playing (the engine sets up
  // its audio output then), and a close at a fixed time after the call cut the chime short. A context
  // that plays is closed the same margin after its last tone ended as the context played it; one that
  // has not started 2500 ms after the call never sounded and is closed then.
  setTimeout(() => {
    if (context.state !== "running") close();
  }, chimeCloseAfterMs);
  setTimeout(close, chimeCloseAtTheLatestMs);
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
      if (offset === chimeTones[chimeTones.length - 1]!.offset) {
        oscillator.onended = () => {
          setTimeout(close, chimeCloseAfterMs - chimeLengthMs);
        };
      }
    }
  } catch {
    // no sound; the caller goes on
  }
}
