import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createMemoryShell, openWindow, type MemoryShell, type MemoryShellOptions } from "../platform/testing";

const oauth = { port: 41217, state: "0a".repeat(32) };
const session = { token: "f".repeat(64), user: { id: "u-1" } };
const payloadOf = (value: unknown) => Buffer.from(JSON.stringify(value)).toString("base64url");

beforeEach(() => {
  vi.stubGlobal(
    "fetch",
    vi.fn(async () => Response.json({ credits: 3 })),
  );
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const loadGate = (shell: MemoryShell, label: string) => openWindow(shell, label, () => import("./index"));

async function settle(shell: MemoryShell) {
  for (let i = 0; i < 3; i++) {
    await act(async () => {
      await shell.flush();
    });
  }
}

async function mountGate(options: MemoryShellOptions = {}, label = "main") {
  const shell = createMemoryShell({ oauth, autoSaveMs: null, ...options });
  const page = await loadGate(shell, label);
  const view = render(
    <page.SignInGate>
      <p>the screen</p>
    </page.SignInGate>,
  );
  await settle(shell);
  return { shell, page, view };
}

const signInButton = () => screen.getByRole("button", { name: "Google로 로그인" });
const ignoreCursorCalls = (shell: MemoryShell) =>
  shell.calls.filter((call) => call.cmd === "window.set_ignore_cursor_events").map((call) => call.args.value);

describe("SignInGate", () => {
  it("draws nothing until the stored session has been looked for, then the card alone", async () => {
    const shell = createMemoryShell({ oauth });
    const loading = shell.pause("store.load");
    const page = await loadGate(shell, "main");
    const { container } = render(
      <page.SignInGate>
        <p>the screen</p>
      </page.SignInGate>,
    );
    await act(async () => {
      await vi.waitFor(() => expect(loading.pending).toBe(1));
    });
    expect(container.innerHTML).toBe("");

    loading.release();
    await settle(shell);
    const card = container.firstElementChild as HTMLElement;
    expect(card.className).toBe("flex h-screen items-center justify-center p-4");
    expect(within(card).getByRole("heading").textContent).toBe("Tovu 시작하기");
    expect(signInButton().textContent).toBe("Google로 로그인");
    expect(screen.queryByText("the screen")).toBeNull();
    expect(screen.queryByText("취소")).toBeNull();
  });

  it("shows the screen, and nothing around it, with a stored session", async () => {
    const { shell, view } = await mountGate({ files: { "auth.json": { auth: { session } } } });
    expect(view.container.innerHTML).toBe("<p>the screen</p>");
    expect(ignoreCursorCalls(shell)).toEqual([]);
  });

  it("draws the provider's mark as a white G in two shades, hidden from assistive technology", async () => {
    await mountGate();
    const mark = signInButton().querySelector("svg")!;
    expect(mark.getAttribute("viewBox")).toBe("0 0 48 48");
    expect(mark.getAttribute("aria-hidden")).toBe("true");
    expect([mark.getAttribute("width"), mark.getAttribute("height")]).toEqual(["16", "16"]);
    const parts = [...mark.querySelectorAll("path")];
    expect(parts.map((part) => part.getAttribute("opacity"))).toEqual(["0.9", "0.7"]);
    expect(parts.map((part) => part.getAttribute("stroke") ?? part.getAttribute("fill"))).toEqual(["#fff", "#fff"]);
  });

  it("turns to the waiting note and 취소 once the page is open; 취소 brings the button back at once", async () => {
    const { shell } = await mountGate();
    const opening = shell.pause("opener.open_url");
    fireEvent.click(signInButton());
    await act(async () => {
      await vi.waitFor(() => expect(opening.pending).toBe(1));
    });
    expect(screen.queryByText("브라우저에서 로그인을 완료해 주세요…")).toBeNull();

    opening.release();
    await settle(shell);
    expect(screen.getByText("브라우저에서 로그인을 완료해 주세요…").className).toBe(
      "mb-3 rounded-lg bg-indigo-50 px-3 py-2 text-xs text-indigo-600",
    );
    expect(screen.queryByRole("button", { name: "Google로 로그인" })).toBeNull();

    act(() => {
      fireEvent.click(screen.getByRole("button", { name: "취소" }));
    });
    expect(signInButton()).toBeTruthy();
    expect(screen.queryByText("브라우저에서 로그인을 완료해 주세요…")).toBeNull();
  });

  it("shows a failed sign-in's text under the button, and a new sign-in clears it", async () => {
    const { shell } = await mountGate();
    shell.fail("start_oauth_server", "Address already in use (os error 98)", 1);
    fireEvent.click(signInButton());
    await settle(shell);
    const error = screen.getByText("Address already in use (os error 98)");
    expect(error.className).toBe("mt-3 text-xs text-rose-500");
    expect(signInButton().compareDocumentPosition(error) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();

    fireEvent.click(signInButton());
    await settle(shell);
    expect(screen.queryByText("Address already in use (os error 98)")).toBeNull();
    expect(screen.getByRole("button", { name: "취소" })).toBeTruthy();
  });

  it("opens on the payload of the browser sign-in", async () => {
    const { shell } = await mountGate();
    fireEvent.click(signInButton());
    await settle(shell);
    shell.emit("oauth-payload", payloadOf(session));
    await settle(shell);
    expect(screen.getByText("the screen")).toBeTruthy();
    expect(screen.queryByText("Tovu 시작하기")).toBeNull();
  });

  it("makes the window take the pointer while the card shows, also when click-through was on", async () => {
    const shell = createMemoryShell({ oauth, autoSaveMs: null });
    shell.window("main").ignoreCursor = true;
    const page = await loadGate(shell, "main");
    render(
      <page.SignInGate>
        <p>the screen</p>
      </page.SignInGate>,
    );
    await settle(shell);
    expect(shell.window("main").ignoreCursor).toBe(false);

    shell.window("main").ignoreCursor = true;
    fireEvent.click(signInButton());
    await settle(shell);
    expect(screen.getByRole("button", { name: "취소" })).toBeTruthy();
    expect(shell.window("main").ignoreCursor).toBe(false);
  });

  it("in both windows: a sign-in finished in the settings window opens the overlay's gate too", async () => {
    const shell = createMemoryShell({ oauth, autoSaveMs: null });
    const overlay = await loadGate(shell, "main");
    const settings = await loadGate(shell, "settings");
    const overlayView = render(
      <overlay.SignInGate>
        <p>overlay screen</p>
      </overlay.SignInGate>,
    );
    const settingsView = render(
      <settings.SignInGate>
        <p>settings screen</p>
      </settings.SignInGate>,
    );
    await settle(shell);
    expect(within(settingsView.container as HTMLElement).getByText("Tovu 시작하기")).toBeTruthy();

    fireEvent.click(within(settingsView.container as HTMLElement).getByRole("button", { name: "Google로 로그인" }));
    await settle(shell);
    shell.emit("oauth-payload", payloadOf(session));
    await settle(shell);
    expect(settingsView.container.innerHTML).toBe("<p>settings screen</p>");
    expect(overlayView.container.innerHTML).toBe("<p>overlay screen</p>");
  });
});
