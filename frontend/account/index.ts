// The account: this window's session and credit balance (`authStore`), the browser sign-in, and the
// gate that shows a window's screen only while a session exists.
export {
  authFileName,
  authKey,
  authStore,
  payloadEvent,
  payloadFailurePrefix,
  saveAuthRecord,
  signInPageUrl,
  storageFailurePrefix,
  type AuthRecord,
  type AuthStatus,
  type AuthStoreState,
  type Session,
} from "./authStore";
export { decodeSignInPayload, type SignInPayload } from "./signInPayload";
export { cancelLabel, signInHeading, signInLabel, SignInGate, waitingNote } from "./SignInGate";
