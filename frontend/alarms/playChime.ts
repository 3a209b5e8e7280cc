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

/** How often the context's clock is compared with the wall clock while the chime sounds. */
const chimeWatchMs = 50;

/**
 * The context's clock catching up this much on the wall clock, in one look or several, means the
 * output skipped ahead: the audio rendered in that stretch never reached the speakers.
 */
const chimeSkipS = 0.1;

/** Between two looks, a clock within this much of the wall clock keeps pace. */
const chimeSteadyS = 0.05;

/** A chime that lost tones is played again this long after the leap at the latest, steady or not. */
const chimeWaitS = 0.25;

/** How many times a chime that lost tones to a skip is played again from the start. */
const chimeReplays = 2;

const quiet = 0.0001;
const peak = 0.22;
/** A tone is heard from its start until its gain has fallen back to quiet. */
const toneHeardS = 0.45;

/**
 * Plays a short synthesized chime. Never throws: without audio, or when anything in making the context
 * or scheduling the tones fails, there is simply no sound.
 *
 * The first sound of a run sets up the audio output, and while it does, the context's clock can stall
 * and then leap ahead: the tones that fell in the leap are lost (a recording held two tones of four). The
 * clock is watched while the chime sounds, and a chime that lost tones to a leap is played again from
 * the start, at most `chimeReplays` times.
 */
export function playChime(): void {
  let context: AudioContext;
  try {
    context = new AudioContext();
  } catch {
    return;
  }
  let watch: ReturnType<typeof setInterval> | undefined;
  // Closed in every case once made, so that a failed scheduling does not leave a context open.
  let closed = false;
  const close = () => {
    if (closed) return;
    closed = true;
    clearInterval(watch);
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

  // The chime now playing: when it starts on the context's clock, and its gain stages.
  let base = 0;
  let gains: GainNode[] = [];
  const schedule = (from: number) => {
    const playing: GainNode[] = [];
    base = from;
    gains = playing;
    for (const { offset, frequency } of chimeTones) {
      const start = from + offset;
      const oscillator = context.createOscillator();
      const gain = context.createGain();
      oscillator.type = "sine";
      oscillator.frequency.value = frequency;
      oscillator.connect(gain);
      gain.connect(context.destination);
      playing.push(gain);
      gain.gain.setValueAtTime(quiet, start);
      gain.gain.exponentialRampToValueAtTime(peak, start + 0.02);
      gain.gain.exponentialRampToValueAtTime(quiet, start + toneHeardS);
      oscillator.start(start);
      oscillator.stop(start + 0.5);
      if (offset === chimeTones[chimeTones.length - 1]!.offset) {
        oscillator.onended = () => {
          // A chime that was played again ends with its replay.
          if (gains !== playing) return;
          clearInterval(watch);
          setTimeout(close, chimeCloseAfterMs - chimeLengthMs);
        };
      }
    }
  };

  let replays = 0;
  // Set after a leap swallowed tones: the chime is played again once the clock keeps pace (or soon,
  // when it does not).
  let waiting = false;
  let waitingSince = 0;
  // How far the context's clock is behind the wall clock since the call: it grows while the context
  // starts or the output stalls, and shrinks when the output skips ahead to catch up.
  let lastClock = 0;
  let lastWall = 0;
  let lag = 0;
  let mostLag = 0;
  let clockAtMostLag = 0;
  const look = () => {
    const clock = context.currentTime;
    const wall = performance.now() / 1000;
    const ahead = clock - lastClock - (wall - lastWall);
    const moved = clock > lastClock;
    lastClock = clock;
    lastWall = wall;
    lag -= ahead;
    if (lag >= mostLag) {
      mostLag = lag;
      clockAtMostLag = clock;
    }
    if (closed) return;
    try {
      if (mostLag - lag > chimeSkipS) {
        const skippedFrom = clockAtMostLag;
        mostLag = lag;
        clockAtMostLag = clock;
        const lost = chimeTones.some(({ offset }) => base + offset < clock && base + offset + toneHeardS > skippedFrom);
        if (waiting || !lost) return;
        if (replays >= chimeReplays) {
          // What is left of this chime is what the user hears.
          clearInterval(watch);
          return;
        }
        for (const gain of gains) gain.disconnect();
        gains = [];
        waiting = true;
        waitingSince = wall;
      } else if (waiting && ((moved && Math.abs(ahead) <= chimeSteadyS) || wall - waitingSince >= chimeWaitS)) {
        waiting = false;
        replays++;
        schedule(clock + chimeWatchMs / 1000);
      }
    } catch {
      close();
    }
  };

  try {
    void context.resume().catch(() => {});
    schedule(context.currentTime);
    lastClock = context.currentTime;
    lastWall = performance.now() / 1000;
    watch = setInterval(look, chimeWatchMs);
  } catch {
    // no sound; the caller goes on
    close();
  }
}
