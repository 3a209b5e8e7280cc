// The sign-in result the web service sends back through the browser: JSON in UTF-8, carried as
// base64url text in the callback's query.

/** The session as the service hands it over: the bearer token and the user record. */
export interface SignInPayload {
  token: string;
  /** Whatever the service says about the user; kept, never read. */
  user: unknown;
}

/**
 * The JSON value inside a sign-in payload. "-" and "_" stand for "+" and "/", so standard base64
 * decodes too; padding is optional and white space is ignored. Any other character outside the
 * alphabet, a length that leaves a single character over, or text that is not JSON throws.
 */
export function decodeSignInPayload(text: string): unknown {
  const base64 = text.replace(/-/g, "+").replace(/_/g, "/");
  // The page's base64 decoder follows the forgiving rules above exactly.
  const binary = atob(base64);
  const bytes = Uint8Array.from(binary, (char) => char.charCodeAt(0));
  // Invalid sequences become U+FFFD; a leading byte-order mark is dropped.
  const json = new TextDecoder("utf-8").decode(bytes);
  return JSON.parse(json) as unknown;
}
