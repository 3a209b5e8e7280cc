import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createMemoryShell, openWindow, type MemoryShell, type MemoryShellOptions } from "../platform/testing";

const oauth = { port: 41217, state: "0a".repeat(32) };
const user = { id: "u-1", name: "로컬 사용자" };
const token = "f".repeat(64);

/** The payload the web service puts into the callback: its JSON in unpadded base64url. */
const payloadOf = (value: unknown) => Buffer.from(JSON.stringify(value)).toString("base64url");

interface SeenRequest {
  method: string;
  url: string;
  authorization: string | null;
}

/** The web service behind the page's fetch: records every request and answers with `answer`. */
function stubService(answer: () => Response | Promise<Response> = () => Response.json({ credits: 42 })) {
  const seen: SeenRequest[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const headers = new Headers(init.headers);
      seen.push({ method: init.method ?? "GET", url, authorization: headers.get("Authorization") });
      return answer();
    }),
  );
  return seen;
}

const loadAccount = (shell: MemoryShell, label: string) =>
  openWindow(shell, label, async () => {
    const [account, { serviceConfig, loadKeyValueFile }] = await Promise.all([
      import("./index"),
      import("../foundation"),
    ]);
    return { ...account, loadKeyValueFile, webBaseUrl: serviceConfig.webBaseUrl };
  });

type Account = Awaited<ReturnType<typeof loadAccount>>;

const signedInFile = (session: unknown = { token, user }) => ({ "auth.json": { auth: { session } } });

async function signedOutWindow(options: MemoryShellOptions = {}) {
  const shell = createMemoryShell({ oauth, autoSaveMs: null, ...options });
  const page = await loadAccount(shell, "main");
  await page.authStore.getState().init();
  return { shell, page, store: page.authStore };
}

const storedAuth = (shell: MemoryShell) => shell.storeContent("auth.json")?.auth;
const callsOf = (shell: MemoryShell, cmd: string) => shell.calls.filter((call) => call.cmd === cmd);

beforeEach(() => {
  vi.unstubAllGlobals();
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("authStore init", () => {
  it("on a fresh installation is signed out and asks the service nothing", async () => {
    const seen = stubService();
    const { shell, store } = await signedOutWindow();
    await shell.flush();
    expect(store.getState()).toMatchObject({ status: "signedOut", session: null, credits: null, error: null });
    expect(seen).toEqual([]);
    expect(shell.readFile("auth.json")).toBeUndefined();
  });

  it("with a stored session is signed in at once and asks for the balance once", async () => {
    const seen = stubService();
    const shell = createMemoryShell({ files: signedInFile() });
    const { authStore, webBaseUrl } = await loadAccount(shell, "main");
    await authStore.getState().init();
    expect(authStore.getState()).toMatchObject({ status: "signedIn", session: { token, user }, error: null });
    await vi.waitFor(() => expect(authStore.getState().credits).toBe(42));
    expect(seen).toEqual([{ method: "GET", url: `${webBaseUrl}/api/account/me`, authorization: `Bearer ${token}` }]);
  });

  it.each([
    [
      "a failing status whose body carries a balance",
      () => Response.json({ error: "서버 오류", credits: 99 }, { status: 500 }),
    ],
    ["a NO_CREDITS refusal with a balance", () => Response.json({ code: "NO_CREDITS", credits: 0 }, { status: 402 })],
    ["no network", () => Promise.reject(new TypeError("Load failed"))],
    ["a body without a balance", () => Response.json({ plan: "free" })],
    ["a balance that is not a number", () => Response.json({ credits: "99" })],
    ["a body that is not JSON", () => new Response("<html></html>")],
  ])("a balance request with %s leaves credits unknown and shows nothing", async (_name, answer) => {
    const seen = stubService(answer);
    const shell = createMemoryShell({ files: signedInFile() });
    const { authStore } = await loadAccount(shell, "main");
    await authStore.getState().init();
    await vi.waitFor(() => expect(seen).toHaveLength(1));
    // A refresh of its own, awaited: the answer has been handled when it completes.
    await authStore.getState().refreshCredits();
    expect(seen).toHaveLength(2);
    expect(authStore.getState()).toMatchObject({ status: "signedIn", credits: null, error: null });
    // The same refresh with a good answer does set the balance.
    vi.mocked(fetch).mockImplementationOnce(async () => Response.json({ credits: 5 }));
    await authStore.getState().refreshCredits();
    expect(authStore.getState().credits).toBe(5);
  });

  it.each<[string, unknown]>([
    ["JSON null", null],
    ["a list", [{ session: { token: "t", user } }]],
    ["a record without a session", { other: 1 }],
    ["a session that is a text", { session: "t" }],
    ["a session without a token", { session: { user } }],
    ["a numeric token", { session: { token: 42, user } }],
    ["a null token", { session: { token: null, user } }],
  ])("takes %s under the key as no session, at start and from the other window", async (_name, stored) => {
    const seen = stubService();
    const shell = createMemoryShell({ files: { "auth.json": { auth: stored } } });
    const { authStore } = await loadAccount(shell, "main");
    await authStore.getState().init();
    await shell.flush();
    expect(authStore.getState()).toMatchObject({ status: "signedOut", session: null });
    expect(seen).toEqual([]);

    const other = await openWindow(shell, "settings", () => import("../foundation"));
    const file = await other.loadKeyValueFile("auth.json");
    await file.set("auth", { session: { token: "t2", user } });
    await shell.flush();
    expect(authStore.getState()).toMatchObject({ status: "signedIn", session: { token: "t2", user } });
    await file.set("auth", stored);
    await shell.flush();
    expect(authStore.getState()).toMatchObject({ status: "signedOut", session: null });
  });

  it("called twice (the gate and the settings screen) opens and watches the file once", async () => {
    stubService();
    const shell = createMemoryShell({ autoSaveMs: null });
    const overlay = await loadAccount(shell, "main");
    const settings = await loadAccount(shell, "settings");
    await Promise.all([settings.authStore.getState().init(), settings.authStore.getState().init()]);
    await settings.authStore.getState().init();
    await overlay.authStore.getState().init();
    expect(callsOf(shell, "store.load").filter((call) => call.window === "settings")).toHaveLength(1);

    // One watch: a sign-in in the other window reaches this store once.
    const changes = vi.fn();
    settings.authStore.subscribe(changes);
    await overlay.saveAuthRecord({ session: { token, user } });
    await shell.flush();
    expect(changes).toHaveBeenCalledTimes(1);
    expect(settings.authStore.getState().status).toBe("signedIn");
  });

  it("run again after a sign-in that could not be stored keeps the window signed in", async () => {
    stubService();
    const shell = createMemoryShell({ oauth, autoSaveMs: null });
    const { authStore } = await loadAccount(shell, "settings");
    // The gate's init cannot open auth.json, so the sign-in that follows stays in memory only.
    shell.fail("store.load", "store service unavailable", 1);
    await authStore.getState().init();
    await authStore.getState().login();
    shell.emit("oauth-payload", payloadOf({ token, user }));
    await shell.flush();
    expect(authStore.getState()).toMatchObject({ status: "signedIn", session: { token, user } });
    // The settings screen's own init on mount opens the file now and finds no record.
    await authStore.getState().init();
    expect(callsOf(shell, "store.get")).toHaveLength(1);
    expect(authStore.getState()).toMatchObject({ status: "signedIn", session: { token, user }, error: null });
    // Its watch is registered: a cleared key still signs the window out.
    const file = await (await loadAccount(shell, "main")).loadKeyValueFile("auth.json");
    await file.set("auth", { session: { token, user } });
    await file.delete("auth");
    await shell.flush();
    expect(authStore.getState()).toMatchObject({ status: "signedOut", session: null });
  });

  it("that fails shows the storage message, signs out and may run again", async () => {
    stubService();
    const shell = createMemoryShell({ files: signedInFile() });
    shell.fail("store.load", "store service unavailable", 1);
    const { authStore } = await loadAccount(shell, "main");
    await authStore.getState().init();
    expect(authStore.getState()).toMatchObject({
      status: "signedOut",
      error: "저장소를 열 수 없어요: store service unavailable",
    });
    await authStore.getState().init();
    expect(authStore.getState()).toMatchObject({ status: "signedIn", session: { token, user } });
  });
});

describe("authStore login", () => {
  it("opens the sign-in page with the listener's port and state and waits for the browser", async () => {
    stubService();
    const { shell, page, store } = await signedOutWindow();
    await store.getState().login();
    expect(store.getState().status).toBe("waiting");
    expect(shell.openedUrls).toEqual([`${page.webBaseUrl}/auth/desktop?port=41217&state=${oauth.state}`]);
    expect(shell.listening("main")).toContain("oauth-payload");
  });

  it("signs in from the payload: session in memory and in auth.json, balance asked, listening ended", async () => {
    const seen = stubService();
    const { shell, store } = await signedOutWindow();
    await store.getState().login();
    shell.emit("oauth-payload", payloadOf({ token, user, extra: true }));
    await shell.flush();
    expect(store.getState()).toMatchObject({ status: "signedIn", session: { token, user }, error: null });
    expect(storedAuth(shell)).toEqual({ session: { token, user } });
    expect(JSON.parse(shell.readFile("auth.json")!)).toEqual({ auth: { session: { token, user } } });
    await vi.waitFor(() => expect(store.getState().credits).toBe(42));
    expect(seen.map((request) => request.authorization)).toEqual([`Bearer ${token}`]);
    expect(shell.listening("main")).not.toContain("oauth-payload");
  });

  it("twice before the browser finishes opens the page twice and handles the one callback once", async () => {
    const seen = stubService();
    const { shell, store } = await signedOutWindow();
    await store.getState().login();
    await store.getState().login();
    expect(shell.openedUrls).toHaveLength(2);
    expect(shell.openedUrls[1]).toBe(shell.openedUrls[0]);
    shell.emit("oauth-payload", payloadOf({ token, user }));
    await shell.flush();
    expect(store.getState().status).toBe("signedIn");
    expect(callsOf(shell, "store.set")).toHaveLength(1);
    await vi.waitFor(() => expect(seen).toHaveLength(1));
  });

  it("clicked twice at once opens the page twice, listens once and handles the one callback once", async () => {
    stubService();
    const { shell, page, store } = await signedOutWindow();
    await Promise.all([store.getState().login(), store.getState().login()]);
    const signInPage = `${page.webBaseUrl}/auth/desktop?port=41217&state=${oauth.state}`;
    expect(shell.openedUrls).toEqual([signInPage, signInPage]);
    expect(store.getState().status).toBe("waiting");
    expect(shell.listening("main").filter((event) => event === "oauth-payload")).toHaveLength(1);
    shell.emit("oauth-payload", payloadOf({ token, user }));
    await shell.flush();
    expect(store.getState().status).toBe("signedIn");
    expect(callsOf(shell, "store.set")).toHaveLength(1);
  });

  it.each([
    ["opens the page once more; the second attempt listens", false, 2],
    ["and then cancelled: the attempts under way open nothing more, nobody listens", true, 0],
  ])("clicked again while the first attempt's listening is being set up %s", async (_, cancel, opened) => {
    stubService();
    const { shell, page, store } = await signedOutWindow();
    const listening = shell.pause("event.listen");
    const first = store.getState().login();
    await vi.waitFor(() => expect(listening.pending).toBe(1));
    const second = store.getState().login();
    // The second attempt has its port and state and waits on the same listening (one per event name).
    await vi.waitFor(() => expect(callsOf(shell, "start_oauth_server")).toHaveLength(2));
    await shell.flush();
    expect(listening.pending).toBe(1);
    if (cancel) store.getState().cancelLogin();
    listening.release();
    await Promise.all([first, second]);
    await shell.flush();
    const signInPage = `${page.webBaseUrl}/auth/desktop?port=41217&state=${oauth.state}`;
    expect(shell.openedUrls).toEqual(Array(opened).fill(signInPage));
    expect(store.getState().status).toBe(cancel ? "signedOut" : "waiting");
    expect(shell.listening("main").filter((event) => event === "oauth-payload")).toHaveLength(cancel ? 0 : 1);
    shell.emit("oauth-payload", payloadOf({ token, user }));
    await shell.flush();
    expect(store.getState().status).toBe(cancel ? "signedOut" : "signedIn");
    expect(callsOf(shell, "store.set")).toHaveLength(cancel ? 0 : 1);
  });

  it("cancelled, then finished in the browser, stays signed out", async () => {
    const seen = stubService();
    const { shell, store } = await signedOutWindow();
    await store.getState().login();
    store.getState().cancelLogin();
    expect(store.getState().status).toBe("signedOut");
    await shell.flush();
    expect(shell.listening("main")).not.toContain("oauth-payload");
    shell.emit("oauth-payload", payloadOf({ token, user }));
    await shell.flush();
    expect(store.getState()).toMatchObject({ status: "signedOut", session: null });
    expect(shell.readFile("auth.json")).toBeUndefined();
    expect(seen).toEqual([]);
  });

  it("keeps a sign-in that arrives while the browser page is still opening", async () => {
    stubService();
    const { shell, store } = await signedOutWindow();
    const opening = shell.pause("opener.open_url");
    const login = store.getState().login();
    await vi.waitFor(() => expect(opening.pending).toBe(1));
    shell.emit("oauth-payload", payloadOf({ token, user }));
    await shell.flush();
    expect(store.getState().status).toBe("signedIn");
    opening.release();
    await login;
    expect(store.getState()).toMatchObject({ status: "signedIn", session: { token, user }, error: null });
  });

  it.each([
    ["the listener cannot start", "start_oauth_server", "Address already in use (os error 98)"],
    ["the listening is refused", "event.listen", "Command event.listen is not allowed in this window"],
    ["the browser cannot be opened", "opener.open_url", "no default browser"],
  ])("when %s shows the failure's text and waits for nothing", async (_name, cmd, error) => {
    stubService();
    const { shell, store } = await signedOutWindow();
    shell.fail(cmd, error, 1);
    await store.getState().login();
    expect(store.getState()).toMatchObject({ status: "signedOut", error });
    expect(shell.listening("main")).not.toContain("oauth-payload");
  });

  it.each([
    ["percent signs", "eyJ0b2tlbiI6%22x%22fQ", /^로그인 응답을 읽지 못했어요: InvalidCharacterError: /],
    [
      "base64 of text that is not JSON",
      Buffer.from("not json").toString("base64url"),
      /^로그인 응답을 읽지 못했어요: SyntaxError: /,
    ],
    ["JSON null (no fields to read)", payloadOf(null), /^로그인 응답을 읽지 못했어요: TypeError: /],
  ])(
    "a payload with %s is not decodable: signed out, the message shown, nothing stored",
    async (_name, payload, message) => {
      const seen = stubService();
      const { shell, store } = await signedOutWindow();
      await store.getState().login();
      shell.emit("oauth-payload", payload);
      await shell.flush();
      expect(store.getState().status).toBe("signedOut");
      expect(store.getState().error).toMatch(message);
      expect(store.getState().session).toBeNull();
      expect(shell.readFile("auth.json")).toBeUndefined();
      expect(seen).toEqual([]);
    },
  );

  it("a payload without a token signs in without one and asks the service nothing", async () => {
    const seen = stubService();
    const { shell, store } = await signedOutWindow();
    await store.getState().login();
    shell.emit("oauth-payload", payloadOf({ user }));
    await shell.flush();
    expect(store.getState()).toMatchObject({ status: "signedIn", session: { token: undefined, user } });
    await store.getState().refreshCredits();
    expect(seen).toEqual([]);
  });

  it("stays signed in for this window's life when auth.json cannot be written", async () => {
    stubService();
    const { shell, store } = await signedOutWindow();
    await store.getState().login();
    shell.fail("store.save", "disk full", 1);
    shell.emit("oauth-payload", payloadOf({ token, user }));
    await shell.flush();
    expect(store.getState()).toMatchObject({ status: "signedIn", session: { token, user }, error: null });
    expect(shell.readFile("auth.json")).toBeUndefined();
  });
});

describe("authStore error", () => {
  it("is cleared by the start of a login and by a sign-in from the other window, not by cancel", async () => {
    stubService();
    const { shell, store } = await signedOutWindow();
    const other = await loadAccount(shell, "settings");
    await other.authStore.getState().init();

    shell.fail("start_oauth_server", "listener failed", 1);
    await store.getState().login();
    expect(store.getState().error).toBe("listener failed");
    store.getState().cancelLogin();
    expect(store.getState().error).toBe("listener failed");

    const opening = shell.pause("opener.open_url");
    const login = store.getState().login();
    expect(store.getState().error).toBeNull();
    opening.release();
    await login;
    store.getState().cancelLogin();
    expect(store.getState()).toMatchObject({ status: "signedOut", error: null });

    shell.fail("opener.open_url", "no default browser", 1);
    await store.getState().login();
    expect(store.getState().error).toBe("no default browser");
    await other.saveAuthRecord({ session: { token, user } });
    await shell.flush();
    expect(store.getState()).toMatchObject({ status: "signedIn", error: null });
  });
});

describe("authStore across windows", () => {
  it("a sign-in in the overlay signs the settings window in with its credits untouched", async () => {
    const seen = stubService();
    const shell = createMemoryShell({ oauth, autoSaveMs: null });
    const overlay = await loadAccount(shell, "main");
    const settings = await loadAccount(shell, "settings");
    await overlay.authStore.getState().init();
    await settings.authStore.getState().init();
    settings.authStore.getState().setCredits(7);

    await overlay.authStore.getState().login();
    // Every session the overlay's store takes: the payload's, and an echo's copy if it took one.
    const taken: unknown[] = [];
    overlay.authStore.subscribe((state, previous) => {
      if (state.session !== previous.session) taken.push(state.session);
    });
    shell.emit("oauth-payload", payloadOf({ token, user }));
    await shell.flush();
    await vi.waitFor(() => expect(overlay.authStore.getState().credits).toBe(42));
    expect(settings.authStore.getState()).toMatchObject({ status: "signedIn", session: { token, user }, credits: 7 });
    expect(seen).toHaveLength(1);
    // The settings window heard the write, so the overlay's echo has arrived too: it was left alone.
    expect(callsOf(shell, "store.set")).toHaveLength(1);
    expect(taken).toHaveLength(1);
    expect(overlay.authStore.getState()).toMatchObject({ status: "signedIn", credits: 42 });
  });

  it.each([
    [
      "deleted",
      async (page: Account) => {
        const file = await page.loadKeyValueFile("auth.json");
        await file.delete("auth");
        await file.save();
      },
    ],
    [
      "cleared with the whole file",
      async (page: Account) => {
        const file = await page.loadKeyValueFile("auth.json");
        await file.clear();
        await file.save();
      },
    ],
  ])("the key %s in the settings window signs both windows out", async (_name, remove) => {
    stubService();
    const shell = createMemoryShell({ files: signedInFile(), autoSaveMs: null });
    const overlay = await loadAccount(shell, "main");
    const settings = await loadAccount(shell, "settings");
    await overlay.authStore.getState().init();
    await settings.authStore.getState().init();
    await remove(settings);
    await shell.flush();
    for (const page of [overlay, settings]) {
      expect(page.authStore.getState()).toMatchObject({ status: "signedOut", session: null });
    }
  });
});

describe("authStore balance answers", () => {
  /** A service whose answers the test releases one by one, in any order. */
  function heldService() {
    const held: { authorization: string | null; answer: (credits: number) => void }[] = [];
    vi.stubGlobal(
      "fetch",
      vi.fn(
        (_url: string, init: RequestInit = {}) =>
          new Promise<Response>((resolve) => {
            const authorization = new Headers(init.headers).get("Authorization");
            held.push({ authorization, answer: (credits) => resolve(Response.json({ credits })) });
          }),
      ),
    );
    return held;
  }

  it("take only the newest request's answer: an older one landing later is dropped", async () => {
    const held = heldService();
    const shell = createMemoryShell({ autoSaveMs: null });
    const { authStore } = await loadAccount(shell, "settings");
    authStore.setState({ status: "signedIn", session: { token, user } });
    // The AI tab chosen, left and chosen again.
    const older = authStore.getState().refreshCredits();
    const newer = authStore.getState().refreshCredits();
    held[1]!.answer(8);
    await newer;
    expect(authStore.getState().credits).toBe(8);
    held[0]!.answer(10);
    await older;
    expect(authStore.getState().credits).toBe(8);
    // A balance taken from a chat answer outdates a request still under way.
    const third = authStore.getState().refreshCredits();
    authStore.getState().setCredits(3);
    held[2]!.answer(11);
    await third;
    expect(authStore.getState().credits).toBe(3);
    // Answered in order, each counts.
    const fourth = authStore.getState().refreshCredits();
    held[3]!.answer(2);
    await fourth;
    expect(authStore.getState().credits).toBe(2);
    await shell.flush();
  });

  it("an answer for a session that ended meanwhile is dropped, also after a new sign-in", async () => {
    const held = heldService();
    const shell = createMemoryShell({ files: signedInFile(), autoSaveMs: null });
    const overlay = await loadAccount(shell, "main");
    const settings = await loadAccount(shell, "settings");
    await overlay.authStore.getState().init();
    await settings.authStore.getState().init();
    const stale = held.length;
    const staleRefresh = overlay.authStore.getState().refreshCredits();
    // The settings window signs out and in again with another session.
    const file = await settings.loadKeyValueFile("auth.json");
    await file.delete("auth");
    await shell.flush();
    expect(overlay.authStore.getState().status).toBe("signedOut");
    await file.set("auth", { session: { token: "b".repeat(64), user } });
    await shell.flush();
    expect(overlay.authStore.getState().session).toEqual({ token: "b".repeat(64), user });
    const fresh = overlay.authStore.getState().refreshCredits();
    const last = held.at(-1)!;
    expect(last.authorization).toBe(`Bearer ${"b".repeat(64)}`);
    last.answer(50);
    await fresh;
    expect(overlay.authStore.getState().credits).toBe(50);
    // The first session's balance, asked before the sign-out, lands last.
    expect(held[stale]!.authorization).toBe(`Bearer ${token}`);
    held[stale]!.answer(100);
    await staleRefresh;
    expect(overlay.authStore.getState().credits).toBe(50);
  });

  it("a 401 ends the session: the key is deleted and both windows show the card", async () => {
    const seen = stubService(() => Response.json({ error: "unauthorized" }, { status: 401 }));
    const shell = createMemoryShell({ files: signedInFile(), autoSaveMs: null });
    const overlay = await loadAccount(shell, "main");
    const settings = await loadAccount(shell, "settings");
    await settings.authStore.getState().init();
    await overlay.authStore.getState().init();
    await overlay.authStore.getState().refreshCredits();
    await shell.flush();
    expect(seen.length).toBeGreaterThan(0);
    for (const page of [overlay, settings])
      expect(page.authStore.getState()).toMatchObject({ status: "signedOut", session: null, error: null });
    expect(JSON.parse(shell.readFile("auth.json")!)).toEqual({});
  });

  it("a 401 for a session that has been replaced meanwhile leaves the new one alone", async () => {
    stubService(() => Response.json({}, { status: 401 }));
    const shell = createMemoryShell({ files: signedInFile(), autoSaveMs: null });
    const { authStore } = await loadAccount(shell, "main");
    await authStore.getState().init();
    authStore.setState({ session: { token: "c".repeat(64), user } });
    await authStore.getState().sessionRefused(token);
    expect(authStore.getState()).toMatchObject({ status: "signedIn", session: { token: "c".repeat(64) } });
    expect(storedAuth(shell)).toEqual({ session: { token, user } });
  });
});

describe("signInPageUrl", () => {
  it("carries the port in decimal and the state as a URI component, never a token", async () => {
    const shell = createMemoryShell();
    const { signInPageUrl, webBaseUrl } = await loadAccount(shell, "main");
    expect(signInPageUrl(8080, oauth.state)).toBe(`${webBaseUrl}/auth/desktop?port=8080&state=${oauth.state}`);
    expect(signInPageUrl(1, "a b&c")).toBe(`${webBaseUrl}/auth/desktop?port=1&state=a%20b%26c`);
  });
});
