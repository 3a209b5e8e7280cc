// Stands between the page's root and a window's screen: the screen exists only while a session does.
// Until the stored session has been looked for nothing is drawn; without one, the sign-in card.
import type { ComponentChildren } from "preact";
import { useEffect } from "preact/hooks";
import { getCurrentWindow } from "../platform";
import { authStore } from "./authStore";

export const signInHeading = "Tovu 시작하기";
export const waitingNote = "브라우저에서 로그인을 완료해 주세요…";
export const signInLabel = "Google로 로그인";
export const cancelLabel = "취소";

/** The identity provider's mark: a white "G" in two shades. */
function ProviderMark() {
  return (
    <svg width="16" height="16" viewBox="0 0 48 48" aria-hidden="true" focusable="false">
      <path d="M34.6 13.4A15 15 0 1 0 39 24" fill="none" stroke="#fff" stroke-width="6" opacity="0.9" />
      <path d="M39 24H25" fill="none" stroke="#fff" stroke-width="6" opacity="0.7" />
    </svg>
  );
}

function SignInCard() {
  const status = authStore((state) => state.status);
  const error = authStore((state) => state.error);
  const { login, cancelLogin } = authStore.getState();
  return (
    <div class="flex h-screen items-center justify-center p-4">
      <div
        class="w-full max-w-[320px] rounded-2xl border border-slate-200 bg-white p-5 shadow-xl"
        data-takes-pointer=""
      >
        <h1 class="mb-1 text-base font-bold text-indigo-600">{signInHeading}</h1>
        {status === "waiting" ? (
          <>
            <p class="mb-3 rounded-lg bg-indigo-50 px-3 py-2 text-xs text-indigo-600">{waitingNote}</p>
            <button
              type="button"
              class="w-full rounded-lg border border-slate-300 px-3 py-2 text-sm text-slate-600 hover:bg-slate-50"
              onClick={() => cancelLogin()}
            >
              {cancelLabel}
            </button>
          </>
        ) : (
          <button
            type="button"
            class="flex w-full items-center justify-center gap-2 rounded-lg bg-indigo-500 px-3 py-2 text-sm font-semibold text-white hover:bg-indigo-600"
            onClick={() => void login()}
          >
            <ProviderMark />
            {signInLabel}
          </button>
        )}
        {error && <p class="mt-3 text-xs text-rose-500">{error}</p>}
      </div>
    </div>
  );
}

export function SignInGate({ children }: { children: ComponentChildren }) {
  const status = authStore((state) => state.status);

  useEffect(() => {
    void authStore.getState().init();
  }, []);

  // The card must be clickable even when the overlay lets the pointer pass through.
  useEffect(() => {
    if (status === "signedOut" || status === "waiting")
      getCurrentWindow()
        .setIgnoreCursorEvents(false)
        .catch(() => {});
  }, [status]);

  if (status === "signedIn") return <>{children}</>;
  if (status === "loading") return null;
  return <SignInCard />;
}
