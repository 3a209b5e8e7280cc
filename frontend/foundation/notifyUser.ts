import { isPermissionGranted, requestPermission, sendNotification } from "../platform";

// This window's permission answer: undefined until one arrived, then kept for the page's life.
let permission: boolean | undefined;

/** Shows a desktop notification when this window may; never rejects. */
export async function notifyUser(title: string, body: string): Promise<void> {
  try {
    if (permission === undefined) {
      // Calls made while a question is open ask again; the last answer to arrive is kept.
      const granted = (await isPermissionGranted()) || (await requestPermission()) === "granted";
      permission = granted;
    }
    if (permission) await sendNotification(title, body);
  } catch (error) {
    console.error("notification failed", error);
  }
}
