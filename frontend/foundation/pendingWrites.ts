// Writes a module holds back for a while (the overlay saves its place 500 ms after a move) reach the
// store before the program quits: on an orderly quit the shell sends "flush-pending-writes" to each
// page that listens, waits a bounded time for that page's "pending-writes-flushed", and only then
// saves every file and ends.
import { emit, listen } from "../platform";

export const flushPendingWritesEvent = "flush-pending-writes";
export const pendingWritesFlushedEvent = "pending-writes-flushed";

type Flush = () => Promise<void>;

const flushes = new Set<Flush>();
let listening = false;

async function flushAll(): Promise<void> {
  await Promise.allSettled([...flushes].map((flush) => Promise.resolve().then(flush)));
  await emit(pendingWritesFlushedEvent).catch(() => {});
}

/**
 * Registers `flush`, which writes what its module holds back at once (and resolves when the write
 * has ended, also when it failed); the page listens for the shell's request from the first
 * registration on. Returns the function that removes it.
 */
export function flushBeforeQuit(flush: Flush): () => void {
  flushes.add(flush);
  if (!listening) {
    listening = true;
    listen(flushPendingWritesEvent, () => void flushAll()).catch(() => {
      listening = false;
    });
  }
  return () => {
    flushes.delete(flush);
  };
}
