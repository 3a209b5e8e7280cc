/** A failure as the log shows it: a text unchanged, anything else in its plain string form. */
export function failureText(error: unknown): string {
  return typeof error === "string" ? error : String(error);
}
