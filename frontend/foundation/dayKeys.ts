/** A number in decimal, padded on the left with "0" to at least two characters. */
export function pad2(value: number): string {
  return String(value).padStart(2, "0");
}

/** The instant's local date, YYYY-MM-DD: the day of the alarms (the focus tally keys by the UTC date). */
export function localDateKey(instant: Date): string {
  return `${String(instant.getFullYear()).padStart(4, "0")}-${pad2(instant.getMonth() + 1)}-${pad2(instant.getDate())}`;
}
