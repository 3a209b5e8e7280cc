// The account: this window's session and credit balance (`authStore`) and the browser sign-in.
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
