// The settings window's screen in a plain browser page, over an in-memory shell, for the browser
// tests: the real controls, labels, slider and confirmation prompt, with the files readable.
import "../styles.css";
import { render } from "preact";
import { createMemoryShell, setTransport, type MemoryShell } from "../platform/testing";

export interface SettingsHarness {
  /** Starts the screen over a shell whose disk holds `files`; once per page load (the stores live as long as the page). */
  start(files?: Record<string, Record<string, unknown>>): Promise<void>;
  /** The disk as the last save left it. */
  files(): Record<string, string>;
  /** The service's in-memory copy of a file. */
  content(name: string): Record<string, unknown> | undefined;
  /** Waits until calls and answers have stopped moving. */
  flush(): Promise<void>;
}

declare global {
  interface Window {
    settingsHarness: SettingsHarness;
  }
}

const root = document.getElementById("root")!;
let shell: MemoryShell | null = null;

const current = () => {
  if (!shell) throw new Error("the harness has not started");
  return shell;
};

window.settingsHarness = {
  start: async (files = {}) => {
    if (shell) throw new Error("the harness has started already: load the page again");
    shell = createMemoryShell({ files });
    setTransport(shell.transport("settings"));
    // Loaded after the transport is set, so that every store of the screen talks to this shell.
    const { SettingsWindow } = await import("./index");
    render(<SettingsWindow />, root);
    await shell.flush();
  },
  files: () => ({ ...current().files }),
  content: (name) => current().storeContent(name),
  flush: () => current().flush(),
};
