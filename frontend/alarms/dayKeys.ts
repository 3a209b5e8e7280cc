import { pad2 } from "../foundation";

export { localDateKey, pad2 } from "../foundation";

/** The instant's local time, HH:MM on the 24-hour clock. */
export function localTimeKey(instant: Date): string {
  return `${pad2(instant.getHours())}:${pad2(instant.getMinutes())}`;
}
