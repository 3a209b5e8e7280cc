/**
 * The number a settings field writes for what the user entered: an empty field, text that is no
 * number, or 0 gives the field's default; any other number is taken as it is, also outside the
 * stepper's range.
 */
export function numberEntry(entry: string, fallback: number): number {
  if (entry.trim() === "") return fallback;
  const value = Number(entry);
  return Number.isFinite(value) && value !== 0 ? value : fallback;
}
