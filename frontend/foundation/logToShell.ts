import { invoke } from "../platform";

/** Writes one line on the shell's standard output; does not wait, and a failed line is lost. */
export function logToShell(level: string, message: string): void {
  try {
    invoke("log_message", { level, message }).catch(() => {});
  } catch {
    // Lost, like a rejected call.
  }
}
