import { openUrl as openWithShell } from "../platform";

/** Opens the address in the user's default browser; rejects with the opener's error text. */
export function openUrl(url: string): Promise<void> {
  return openWithShell(url);
}
