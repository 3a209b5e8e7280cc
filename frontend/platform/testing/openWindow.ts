// Runs several windows' pages side by side in one test realm.
import { vi } from "vitest";
import type { Transport } from "../transport";
import type { MemoryShell } from "./memoryShell";

/**
 * Loads a fresh copy of the page's modules as a page over `transport`: the module registry is
 * reset, the new copy of the platform client is pointed at the transport, then `load` imports the
 * modules the test needs (they share that copy). Modules loaded for an earlier page keep their own
 * copies, so each page has its own stores, file handles and module values.
 */
export async function openPage<M>(transport: Transport, load: () => Promise<M>): Promise<M> {
  vi.resetModules();
  const { setTransport } = await import("../page");
  setTransport(transport);
  return load();
}

/**
 * `openPage` for window `label` of the memory shell: the windows meet only through the shell, as
 * the real ones do. Call it again for a page reload (after `shell.reload(label)`).
 */
export function openWindow<M>(shell: MemoryShell, label: string, load: () => Promise<M>): Promise<M> {
  return openPage(shell.transport(label), load);
}
