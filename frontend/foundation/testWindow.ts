// Test support: runs several windows' pages side by side in one test realm.
import { vi } from "vitest";
import type { MemoryShell } from "../platform";

/**
 * Loads a fresh copy of the page's modules as the page in window `label` of the memory shell:
 * the module registry is reset, the new copy of the platform client is pointed at the window's
 * transport, then `load` imports the modules the test needs (they share that copy). Modules loaded
 * for an earlier window keep their own copies, so each window has its own stores, file handles and
 * module values, and the windows meet only through the shell. Call it again for a page reload (after
 * `shell.reload(label)`).
 */
export async function openWindow<M>(shell: MemoryShell, label: string, load: () => Promise<M>): Promise<M> {
  vi.resetModules();
  const platform = await import("../platform");
  platform.setTransport(shell.transport(label));
  return load();
}
