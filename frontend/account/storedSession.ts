import { isRecord } from "../foundation";
import type { Session } from "./authStore";

/**
 * The session of the record stored under "auth", or null when it holds none: the file is the
 * user's and may have been edited or damaged, and a session whose token is not a text is no
 * session (it could never be sent). The user record is taken as it is.
 */
export function takeStoredSession(record: unknown): Session | null {
  if (!isRecord(record)) return null;
  const { session } = record;
  return isRecord(session) && typeof session.token === "string" ? (session as unknown as Session) : null;
}
