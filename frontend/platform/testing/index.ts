// Test support for every module: an in-memory shell that behaves like the native one (two windows
// sharing one store service), a page per window of it, and a page's own platform object.
//
// Tests simulate two windows in one JS realm by loading a fresh copy of the modules per window:
// `openWindow(shell, "main", () => import("./settingsStore"))` resets the module registry, points
// that copy's platform client at the window's transport of the memory shell and returns the freshly
// imported modules, so that both windows share the shell's files but nothing else. Import a
// window's modules only inside that callback; a value imported at the top of a test file is yet
// another copy (compare records such as `defaultSettings` with toEqual, not toBe).
export {
  createMemoryShell,
  type MemoryShell,
  type MemoryShellOptions,
  type MemoryWindowState,
  type PausedCommand,
  type SentNotification,
  type ShellCall,
} from "./memoryShell";
export { openPage, openWindow } from "./openWindow";
export { createPlatform, type Platform } from "../platform";
export { setTransport } from "../page";
export type { EventEnvelope, EventHandler, Transport, TovuBridge } from "../transport";
