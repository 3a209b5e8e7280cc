// This window's account: whether the user is signed in, the session, the credit balance and the last
// sign-in error. The session lives in auth.json, which both windows follow, so a sign-in finished in
// either window opens both, and clearing the "auth" key signs both out. The token stays in that file
// and in memory: it is never logged, put in an address or shown.
import {
  apiRequest,
  createViewStore,
  isRecord,
  openUrl,
  persistToFile,
  ServiceError,
  serviceConfig,
  type Store,
} from "../foundation";
import { invoke, listen, type Unlisten } from "../platform";
import { failureText } from "./failureText";
import { decodeSignInPayload, type SignInPayload } from "./signInPayload";
import { takeStoredSession } from "./storedSession";

export type AuthStatus = "loading" | "signedOut" | "waiting" | "signedIn";

/** The signed-in user's bearer token for the web service and the user record as the service sent it. */
export interface Session {
  token: string;
  user: unknown;
}

/** What auth.json keeps under "auth". */
export interface AuthRecord {
  session: Session;
}

export interface AuthStoreState {
  status: AuthStatus;
  session: Session | null;
  /** The account's credit balance; null until the service has answered once in this window. */
  credits: number | null;
  /** The last sign-in or storage failure, as the sign-in card shows it. */
  error: string | null;
  /** Restores the stored session and follows auth.json; runs once per window (again after a failure). */
  init(): Promise<void>;
  /** Starts the browser sign-in; completes once the sign-in page is open or the attempt failed. */
  login(): Promise<void>;
  /** Stops waiting for the browser; the loopback listener itself goes on waiting. */
  cancelLogin(): void;
  /** Takes a balance the service sent with another answer; a balance request still under way is outdated by it. */
  setCredits(credits: number): void;
  /**
   * Asks the service for the balance; only the answer of the newest request for the session still
   * signed in counts. A failure leaves everything as it was, but a refused session ends it.
   */
  refreshCredits(): Promise<void>;
  /**
   * The service refused `token` (a 401): when it is still this window's session, the session ends and
   * the "auth" key is deleted, so both windows show the sign-in card.
   */
  sessionRefused(token: string): Promise<void>;
}

export const authFileName = "auth.json";
export const authKey = "auth";
export const payloadEvent = "oauth-payload";
export const storageFailurePrefix = "저장소를 열 수 없어요: ";
export const payloadFailurePrefix = "로그인 응답을 읽지 못했어요: ";

/** What the shell's `start_oauth_server` answers. */
interface OAuthServerInfo {
  port: number;
  state: string;
}

/** The web service's desktop sign-in page for the loopback listener at `port`. */
export function signInPageUrl(port: number, state: string): string {
  return `${serviceConfig.webBaseUrl}/auth/desktop?port=${port}&state=${encodeURIComponent(state)}`;
}

// Any present value counts as a record; JSON null counts as none, like a missing key.
const authFile = persistToFile<unknown>({
  fileName: authFileName,
  key: authKey,
  take: (stored) => (stored === undefined || stored === null ? undefined : stored),
});

/** Writes the record under "auth" and saves, with the writing flag up; nothing before `init` opened the file. */
export function saveAuthRecord(record: AuthRecord): Promise<void> {
  return authFile.write(record);
}

let initStarted = false;
/** Ends the listening for the payload of the attempt under way, if any. */
let payloadStop: Unlisten | null = null;
/** Counts sign-in attempts; only the newest keeps the listening for the payload. */
let latestAttempt = 0;
/** The attempts up to this one were cancelled: they open nothing more. */
let cancelledUpTo = 0;
/** Counts the balances asked for or taken; an answer to an earlier request is outdated. */
let latestBalance = 0;

/** A refusal of the session by the service. */
const isRefused = (error: unknown) => error instanceof ServiceError && error.status === 401;

function stopPayloadListener(): void {
  const stop = payloadStop;
  payloadStop = null;
  stop?.();
}

export const authStore: Store<AuthStoreState> = createViewStore<AuthStoreState>((set, get) => {
  const receivePayload = (payload: unknown) => {
    try {
      const decoded = decodeSignInPayload(payload as string) as SignInPayload;
      const session: Session = { token: decoded.token, user: decoded.user };
      // A failed write leaves this window signed in for its life; the next start is signed out.
      saveAuthRecord({ session }).catch(() => {});
      set({ session, status: "signedIn", error: null });
      void get().refreshCredits();
    } catch (error) {
      set({ status: "signedOut", error: payloadFailurePrefix + failureText(error) });
    }
  };

  return {
    status: "loading",
    session: null,
    credits: null,
    error: null,

    init: async () => {
      if (initStarted) return;
      initStarted = true;
      try {
        const stored = await authFile.open();
        await authFile.follow((record) => {
          // A record without a session that can be sent counts as none.
          const session = takeStoredSession(record);
          if (session === null) set({ session: null, status: "signedOut" });
          else set({ session, status: "signedIn", error: null });
        });
        const session = takeStoredSession(stored);
        if (session === null) {
          // A window already signed in (a sign-in whose record could not be stored) stays so.
          if (get().status !== "signedIn") set({ status: "signedOut" });
        } else {
          set({ session, status: "signedIn" });
          void get().refreshCredits();
        }
      } catch (error) {
        initStarted = false;
        set({ status: "signedOut", error: storageFailurePrefix + failureText(error) });
      }
    },

    login: async () => {
      const attempt = ++latestAttempt;
      set({ error: null });
      let handled = false;
      // A later attempt takes over the listening, but this one still opens the sign-in page: each
      // click on the button opens it (with the same port and state while the listener waits).
      const superseded = () => attempt !== latestAttempt;
      const cancelled = () => attempt <= cancelledUpTo;
      try {
        const { port, state } = await invoke<OAuthServerInfo>("start_oauth_server");
        if (cancelled()) return;
        if (!superseded()) {
          stopPayloadListener();
          let stop: Unlisten | null = null;
          const stopped = await listen<unknown>(payloadEvent, (payload) => {
            // One event per attempt, even one that arrives before the listening is fully set up.
            if (handled) return;
            handled = true;
            if (payloadStop === stop) payloadStop = null;
            stop?.();
            receivePayload(payload);
          });
          stop = stopped;
          // A later attempt listens instead of this one; after a cancel nobody listens.
          if (handled || superseded()) stopped();
          else payloadStop = stopped;
          if (cancelled()) return;
        }
        await openUrl(signInPageUrl(port, state));
        // A payload handled while the page was opening has the last word.
        if (!handled && attempt === latestAttempt && get().status !== "signedIn") set({ status: "waiting" });
      } catch (error) {
        if (attempt !== latestAttempt || handled) return;
        stopPayloadListener();
        if (get().status !== "signedIn") set({ status: "signedOut", error: failureText(error) });
      }
    },

    cancelLogin: () => {
      cancelledUpTo = ++latestAttempt;
      stopPayloadListener();
      if (get().status === "waiting") set({ status: "signedOut" });
    },

    setCredits: (credits) => {
      latestBalance++;
      set({ credits });
    },

    refreshCredits: async () => {
      const token = get().session?.token;
      if (!token) return;
      const request = ++latestBalance;
      try {
        const answer = await apiRequest<unknown>("/api/account/me", { token });
        if (request !== latestBalance || get().session?.token !== token) return;
        if (isRecord(answer) && typeof answer.credits === "number") set({ credits: answer.credits });
      } catch (error) {
        // The balance stays as it was; nothing is shown.
        if (isRefused(error)) await get().sessionRefused(token);
      }
    },

    sessionRefused: async (token) => {
      if (get().status !== "signedIn" || get().session?.token !== token) return;
      set({ session: null, status: "signedOut" });
      await authFile.remove().catch(() => {});
    },
  };
});
