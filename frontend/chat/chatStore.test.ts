import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { serviceConfig } from "../foundation";
import { createMemoryShell, type MemoryShell, type MemoryShellOptions } from "../platform/testing";
import type { ChatMessage } from "./chatMessage";
import {
  conversation,
  fakeService,
  loadChatPage,
  replyEach,
  storedMessages,
  token,
  turn,
  type ChatPage,
  type FakeService,
} from "./testSupport";

const withHistory = (messages: unknown): MemoryShellOptions => ({
  files: { "chat.json": { messages } },
  autoSaveMs: null,
});

/** The overlay's page, signed in, its chat store started with `keep`. */
async function overlay(options: MemoryShellOptions = { autoSaveMs: null }, keep = true, credits: number | null = 10) {
  const shell = createMemoryShell(options);
  const page = await loadChatPage(shell, "main");
  page.signIn(credits);
  await page.chatStore.getState().init(keep);
  await shell.flush();
  return { shell, page };
}

const send = (page: ChatPage, text: string) => page.chatStore.getState().send(text, page.settings);
const contents = (messages: readonly ChatMessage[]) => messages.map((m) => `${m.role}:${m.content}`);
/** What the character shows and says now. */
const character = (page: ChatPage) => {
  const { base, override, bubble } = page.characterStore.getState();
  return { base, override, bubble: bubble?.text ?? null };
};

let service: FakeService;

beforeEach(() => {
  vi.useFakeTimers({ now: new Date("2026-03-02T05:06:07.089Z") });
  service = fakeService();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("a message and its reply", () => {
  it("sends the persona and the turn, keeps both turns, updates the balance and saves the file", async () => {
    const { shell, page } = await overlay();
    const pending = send(page, "  오늘 뭐 하지?\n");
    expect(page.chatStore.getState()).toMatchObject({ sending: true, error: null });
    expect(character(page)).toEqual({ base: "thinking", override: null, bubble: "음... 생각 중이에요" });

    const request = service.last;
    expect([request.method, request.url]).toEqual(["POST", `${serviceConfig.webBaseUrl}/api/chat`]);
    expect(request.headers).toEqual({ "Content-Type": "application/json", Authorization: `Bearer ${token}` });
    // Exactly two fields, in this order; each turn as role then content.
    expect(request.text).toBe(
      JSON.stringify({
        system: [
          "너는 사용자의 컴퓨터 안에 사는 성인 여성형 데스크톱 어시스턴트 캐릭터다.",
          "이름은 Tovu이다.",
          "역할은 사용자의 집중, 휴식, 일정 정리, 작업 흐름을 도와주는 것이다.",
          "말투는 따뜻하고 차분하지만, 과하게 연애적이거나 의존을 유도하지 않는다.",
          "답변은 짧고 실용적으로 한다. 2~4문장 이내로 답한다.",
        ].join("\n"),
        messages: [{ role: "user", content: "오늘 뭐 하지?" }],
      }),
    );

    vi.setSystemTime(new Date("2026-03-02T05:06:09.500Z"));
    request.respond(200, { reply: "차근차근\n해봐요.", credits: 9 });
    expect(await pending).toBe("차근차근\n해봐요.");

    const { messages, sending, error } = page.chatStore.getState();
    expect({ sending, error }).toEqual({ sending: false, error: null });
    expect(contents(messages)).toEqual(["user:오늘 뭐 하지?", "assistant:차근차근\n해봐요."]);
    expect(messages.map((m) => m.createdAt)).toEqual(["2026-03-02T05:06:07.089Z", "2026-03-02T05:06:09.500Z"]);
    for (const m of messages)
      expect(m.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(messages[0]!.id).not.toBe(messages[1]!.id);
    expect(page.authStore.getState().credits).toBe(9);
    expect(character(page)).toEqual({ base: "idle", override: "talking", bubble: "차근차근\n해봐요." });

    await shell.flush();
    expect(JSON.parse(shell.readFile("chat.json")!)).toEqual({ messages });
    vi.advanceTimersByTime(8000);
    expect(character(page)).toEqual({ base: "idle", override: null, bubble: null });
  });

  it("leaves the base idle whatever it was before, a focus phase included", async () => {
    const { page } = await overlay();
    replyEach(service);
    page.characterStore.getState().setBase("focus");
    await send(page, "안녕");
    expect(page.characterStore.getState().base).toBe("idle");
  });

  it.each([
    ["white space only", "  \n\t ", false],
    ["a second message while one is under way", "또", true],
  ])("%s: null, and neither the list nor the character changes", async (_, text, busy) => {
    const { page } = await overlay();
    if (busy) void send(page, "먼저");
    const before = page.chatStore.getState();
    const shown = character(page);
    const requests = service.requests.length;
    expect(await send(page, text)).toBeNull();
    expect(page.chatStore.getState()).toBe(before);
    expect(character(page)).toEqual(shown);
    expect(service.requests.length).toBe(requests);
  });

  it("keeps the thinking line 60 s; a request unanswered by then fails as a lost connection", async () => {
    const { shell, page } = await overlay();
    const pending = send(page, "오래 걸리는 질문");
    await vi.advanceTimersByTimeAsync(59_999);
    expect(character(page)).toEqual({ base: "thinking", override: null, bubble: "음... 생각 중이에요" });
    expect(page.chatStore.getState().sending).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(await pending).toBeNull();
    expect(page.chatStore.getState()).toMatchObject({ sending: false, error: "인터넷 연결을 확인해 주세요." });
    expect(character(page)).toEqual({ base: "idle", override: "error", bubble: "앗, 응답에 실패했어요 😢" });
    // An answer after that changes nothing.
    service.last.respond(200, { reply: "늦은 답", credits: 3 });
    await shell.flush();
    expect(contents(page.chatStore.getState().messages)).toEqual(["user:오래 걸리는 질문"]);
    expect(page.authStore.getState().credits).toBe(10);
  });
});

describe("the turns each request carries", () => {
  const numbered = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => `m${from + i}`);
  it.each<[string, ChatMessage[], string[]]>([
    ["an empty conversation: the new turn alone", [], ["new"]],
    ["20 turns with the new one: the newest 12, 9 to 20", conversation(19), [...numbered(9, 19), "new"]],
    [
      "a system turn among the newest 12 is dropped after they were taken: 11",
      [...conversation(10), turn("system", "s"), ...conversation(8)],
      ["m9", "m10", ...numbered(1, 8), "new"],
    ],
  ])("%s", async (_, stored, sent) => {
    const { page } = await overlay(withHistory(stored));
    void send(page, "new");
    const { messages } = service.last.body;
    expect(messages.map((m) => m.content)).toEqual(sent);
    expect(messages.every((m) => Object.keys(m).join() === "role,content" && m.role !== "system")).toBe(true);
  });

  it.each([
    ["8,000 code units: whole", "가".repeat(8000), "가".repeat(8000)],
    [
      "70,000 (a long paste): the first 8,000 and an ellipsis, as a reply is cut",
      "가".repeat(70_000),
      `${"가".repeat(8000)}…`,
    ],
  ])("a message of %s, in the request, the list and chat.json", async (_, text, kept) => {
    const { shell, page } = await overlay();
    const pending = send(page, `  ${text}\n`);
    expect(service.last.body.messages).toEqual([{ role: "user", content: kept }]);
    service.last.respond(200, { reply: "네", credits: 1 });
    await pending;
    expect(page.chatStore.getState().messages[0]?.content).toBe(kept);
    await shell.flush();
    expect(storedMessages(shell)![0]?.content).toBe(kept);
  });

  it("a failed turn goes out again, before the next one, with the next request", async () => {
    const { page } = await overlay();
    const first = send(page, "첫 번째");
    service.last.respond(500, { error: "잠시 후 다시 시도해 주세요." });
    await first;
    void send(page, "두 번째");
    expect(service.last.body.messages).toEqual([
      { role: "user", content: "첫 번째" },
      { role: "user", content: "두 번째" },
    ]);
  });
});

describe("the spoken line", () => {
  const emoji = "😀"; // two code units
  it.each([
    ["140 code units: whole", "가".repeat(140), "가".repeat(140)],
    ["141 code units: the first 140 and an ellipsis", "가".repeat(141), `${"가".repeat(140)}…`],
    ["an emoji ending exactly at 140: whole", `${"가".repeat(138)}${emoji}`, `${"가".repeat(138)}${emoji}`],
    ["an emoji that units 140 and 141 split: left out whole", `${"가".repeat(139)}${emoji}`, `${"가".repeat(139)}…`],
    ["an emoji before the cut counts two", `${emoji.repeat(70)}!`, `${emoji.repeat(70)}…`],
  ])("%s; the list holds the whole reply", async (_, reply, spoken) => {
    const { page } = await overlay();
    const pending = send(page, "말해줘");
    service.last.respond(200, { reply, credits: 1 });
    await pending;
    expect(page.characterStore.getState().bubble?.text).toBe(spoken);
    expect(page.chatStore.getState().messages.at(-1)?.content).toBe(reply);
  });

  it.each([
    ["8,000 code units: kept whole", "가".repeat(8000), "가".repeat(8000)],
    ["8,001: the first 8,000 and an ellipsis", "가".repeat(8001), `${"가".repeat(8000)}…`],
    ["near the 1 MiB answer bound: cut the same way", "나".repeat(300_000), `${"나".repeat(8000)}…`],
    [
      "an emoji that units 8,000 and 8,001 split: left out whole",
      `${"가".repeat(7999)}${emoji}`,
      `${"가".repeat(7999)}…`,
    ],
  ])("a reply of %s in the list, in chat.json and as the result", async (_, reply, kept) => {
    const { shell, page } = await overlay();
    const pending = send(page, "길게 말해줘");
    service.last.respond(200, { reply, credits: 1 });
    expect(await pending).toBe(kept);
    expect(page.chatStore.getState().messages.at(-1)?.content).toBe(kept);
    await shell.flush();
    expect(storedMessages(shell)!.at(-1)?.content).toBe(kept);
    expect(page.characterStore.getState().bubble?.text).toBe(`${kept.slice(0, 140)}…`);
  });
});

describe("failures", () => {
  const failed = "앗, 응답에 실패했어요 😢";
  const noCredits = "크레딧을 모두 사용했어요 💸";
  it.each<[string, (page: ChatPage) => void, string, string, number | null]>([
    [
      "no session",
      (page) => page.authStore.setState({ session: null, status: "signedOut" }),
      "로그인이 필요해요.",
      failed,
      10,
    ],
    ["no answer", () => (service.answer = (r) => r.drop()), "인터넷 연결을 확인해 주세요.", failed, 10],
    [
      "500 with an error text",
      () => (service.answer = (r) => r.respond(500, { error: "서버 오류", code: "X" })),
      "서버 오류",
      failed,
      10,
    ],
    [
      "502 with an HTML body",
      () => (service.answer = (r) => r.respond(502, "<html>bad</html>")),
      "요청에 실패했어요. (502)",
      failed,
      10,
    ],
    [
      "NO_CREDITS with a balance",
      () => (service.answer = (r) => r.respond(402, { error: "크레딧이 부족해요.", code: "NO_CREDITS", credits: 0 })),
      "크레딧이 부족해요.",
      noCredits,
      0,
    ],
    [
      "NO_CREDITS without a numeric balance",
      () => (service.answer = (r) => r.respond(402, { code: "NO_CREDITS", credits: "0" })),
      "요청에 실패했어요. (402)",
      noCredits,
      10,
    ],
  ])(
    "%s: the error line, the reaction, the balance; the turn stays and nothing is written",
    async (_, arrange, error, line, credits) => {
      const { shell, page } = await overlay(withHistory([turn("user", "예전")]));
      arrange(page);
      page.characterStore.getState().setBase("focus");
      expect(await send(page, "안녕")).toBeNull();
      expect(page.chatStore.getState()).toMatchObject({ sending: false, error });
      expect(contents(page.chatStore.getState().messages)).toEqual(["user:예전", "user:안녕"]);
      expect(character(page)).toEqual({ base: "idle", override: "error", bubble: line });
      expect(page.authStore.getState().credits).toBe(credits);
      await shell.flush();
      expect(contents(storedMessages(shell)!)).toEqual(["user:예전"]);
      expect(shell.calls.some((c) => c.cmd === "store.set")).toBe(false);
      vi.advanceTimersByTime(3000);
      expect(character(page)).toEqual({ base: "idle", override: null, bubble: null });
    },
  );

  it("a 401: the session ends, the sign-in key is deleted and both windows sign out", async () => {
    const session = { token, user: { id: "u1" } };
    const shell = createMemoryShell({ files: { "auth.json": { auth: { session } } }, autoSaveMs: null });
    const pages = [await loadChatPage(shell, "main"), await loadChatPage(shell, "settings")];
    service.answer = (r) =>
      r.url.endsWith("/api/chat") ? r.respond(401, { error: "다시 로그인해 주세요." }) : r.respond(200, { credits: 5 });
    for (const page of pages) await page.authStore.getState().init();
    const [main, settings] = pages as [ChatPage, ChatPage];
    await main.chatStore.getState().init(true);
    await shell.flush();
    expect(settings.authStore.getState().status).toBe("signedIn");
    expect(await send(main, "안녕")).toBeNull();
    await shell.flush();
    expect(main.chatStore.getState().error).toBe("다시 로그인해 주세요.");
    for (const page of pages) expect(page.authStore.getState()).toMatchObject({ status: "signedOut", session: null });
    expect(JSON.parse(shell.readFile("auth.json")!)).toEqual({});
  });

  it("the next send clears the error line as it starts", async () => {
    const { page } = await overlay();
    service.answer = (r) => r.drop();
    await send(page, "하나");
    service.answer = null;
    void send(page, "둘");
    expect(page.chatStore.getState().error).toBeNull();
  });

  it.each([
    ["a reply but no numeric balance: the reply counts, the balance stays", { reply: "네!", credits: null }, "네!", 10],
    ["a balance but no reply text: a failure, the balance follows", { credits: 4, reply: 42 }, null, 4],
    ["an empty reply: a failure, the balance follows", { credits: 4, reply: "" }, null, 4],
  ])("a 2xx answer with %s", async (_, answer, reply, credits) => {
    const { shell, page } = await overlay();
    const pending = send(page, "질문");
    service.last.respond(200, answer);
    expect(await pending).toBe(reply);
    expect(page.authStore.getState().credits).toBe(credits);
    await shell.flush();
    if (reply === null) {
      expect(page.chatStore.getState().error).toBe("응답을 읽지 못했어요.");
      expect(contents(page.chatStore.getState().messages)).toEqual(["user:질문"]);
      expect(storedMessages(shell)).toBeUndefined();
      // Her thinking line gives way to the failure at once.
      expect(character(page)).toEqual({ base: "idle", override: "error", bubble: "앗, 응답에 실패했어요 😢" });
    } else {
      expect(contents(storedMessages(shell)!)).toEqual(["user:질문", "assistant:네!"]);
    }
  });

  it("a failed write after the reply: the reply stays, the balance is updated, the write's text shows", async () => {
    const { shell, page } = await overlay();
    shell.fail("store.save", "disk full", 1);
    const pending = send(page, "저장해줘");
    service.last.respond(200, { reply: "알겠어요", credits: 7 });
    expect(await pending).toBeNull();
    expect(contents(page.chatStore.getState().messages)).toEqual(["user:저장해줘", "assistant:알겠어요"]);
    expect(page.chatStore.getState()).toMatchObject({ sending: false, error: "disk full" });
    expect(page.authStore.getState().credits).toBe(7);
    expect(character(page)).toEqual({ base: "idle", override: "error", bubble: "앗, 응답에 실패했어요 😢" });
  });
});

describe("chat.json", () => {
  it("keeps the newest 100 turns: an exchange drops the two oldest from the file, not from the list", async () => {
    const stored = conversation(100);
    const { shell, page } = await overlay(withHistory(stored));
    replyEach(service);
    await send(page, "101번째");
    expect(page.chatStore.getState().messages).toHaveLength(102);
    const file = storedMessages(shell)!;
    expect(file).toHaveLength(100);
    expect(file[0]).toEqual(stored[2]);
    expect(contents(file.slice(-2))).toEqual(["user:101번째", "assistant:답: 101번째"]);
  });

  const first = turn("user", "하나");
  const copies = (shell: MemoryShell) =>
    Object.keys(shell.files).filter((name) => name.startsWith("chat.json.corrupt-"));
  const keptLine = (what: string) =>
    `[webview:error] chat.json: ${what}; its content was kept as chat.json.corrupt-20260302T050607Z`;
  it.each<[string, unknown, string[], string | null]>([
    ["missing", undefined, [], null],
    ["null", null, [], null],
    ["not a list", { messages: "oops" }, [], keptLine("1 entry is not a turn and was left out")],
    [
      "a list with broken turns: the valid ones, in order, with their four fields",
      [
        first,
        { id: 7, role: "user", content: "id is a number", createdAt: "2026-03-02T00:00:00.000Z" },
        { ...turn("user", "unknown role"), role: "tool" },
        null,
        "text",
        { ...turn("assistant", "둘"), extra: true },
        { ...turn("user", "the first one's id again"), id: first.id },
        { id: "x", role: "user", createdAt: "2026-03-02T00:00:00.000Z" },
      ],
      ["user:하나", "assistant:둘"],
      keptLine("6 entries are not turns and were left out"),
    ],
  ])(
    "a stored history that is %s loads what is valid, leaves the file alone and keeps it aside when it left out any",
    async (_, stored, loaded, line) => {
      const options: MemoryShellOptions =
        stored === undefined ? { files: { "chat.json": {} }, autoSaveMs: null } : withHistory(stored);
      const { shell, page } = await overlay(options);
      const before = shell.readFile("chat.json");
      const { messages } = page.chatStore.getState();
      expect(contents(messages)).toEqual(loaded);
      for (const m of messages) expect(Object.keys(m)).toEqual(["id", "role", "content", "createdAt"]);
      await shell.flush();
      expect(shell.readFile("chat.json")).toBe(before);
      expect(shell.logs).toEqual(line ? [line] : []);
      expect(copies(shell).map((name) => JSON.parse(shell.files[name]!))).toEqual(line ? [JSON.parse(before!)] : []);
    },
  );

  it("turns left out are kept aside: the next reply drops them from the file, the copy stays", async () => {
    const damaged = { messages: [first, { id: 7 }] };
    const { shell, page } = await overlay({ files: { "chat.json": damaged }, autoSaveMs: null });
    replyEach(service);
    await send(page, "다음");
    await shell.flush();
    expect(contents(storedMessages(shell)!)).toEqual(["user:하나", "user:다음", "assistant:답: 다음"]);
    const kept = copies(shell);
    expect(kept.map((name) => JSON.parse(shell.files[name]!))).toEqual([damaged]);
    expect(shell.logs).toHaveLength(1);
  });

  it("still loads the good turns when the content cannot be kept aside, and says so", async () => {
    const shell = createMemoryShell(withHistory([first, "text"]));
    shell.fail("store.copy_aside", "could not copy the store file chat.json aside: No space left on device");
    const page = await loadChatPage(shell);
    await page.chatStore.getState().init(true);
    await shell.flush();
    expect(contents(page.chatStore.getState().messages)).toEqual(["user:하나"]);
    expect(shell.logs).toEqual([
      "[webview:error] chat.json: 1 entry is not a turn and was left out; its content could not be kept aside: could not copy the store file chat.json aside: No space left on device",
    ]);
  });

  it("not kept: the stored history is neither shown nor changed by replies, until clear deletes it", async () => {
    const stored = conversation(3);
    const { shell, page } = await overlay(withHistory(stored), false);
    expect(page.chatStore.getState().messages).toEqual([]);
    replyEach(service);
    await send(page, "기록 없이");
    expect(page.chatStore.getState().messages).toHaveLength(2);
    await shell.flush();
    expect(storedMessages(shell)).toEqual(stored);
    await page.chatStore.getState().clear();
    expect(shell.storeContent("chat.json")).toEqual({});
    expect(JSON.parse(shell.readFile("chat.json")!)).toEqual({});
  });

  it("takes the keep flag only at init: a kept conversation replaces the one in memory", async () => {
    const { shell, page } = await overlay(withHistory(conversation(2)), false);
    replyEach(service);
    await send(page, "메모리만");
    await page.chatStore.getState().init(true);
    expect(contents(page.chatStore.getState().messages)).toEqual(["user:m1", "assistant:m2"]);
    await send(page, "이제 저장");
    expect(contents(storedMessages(shell)!)).toEqual([
      "user:m1",
      "assistant:m2",
      "user:이제 저장",
      "assistant:답: 이제 저장",
    ]);
  });

  it.each([
    ["cannot be opened", "store.load"],
    ["opens but cannot be read", "store.get"],
  ])(
    "a file that %s: nothing reported, nothing written, the conversation in memory until an init reads it",
    async (_, cmd) => {
      const shell = createMemoryShell(withHistory(conversation(2)));
      const page = await loadChatPage(shell);
      page.signIn();
      shell.fail(cmd, "no data folder", 1);
      await page.chatStore.getState().init(true);
      expect(page.chatStore.getState()).toMatchObject({ messages: [], error: null });
      replyEach(service);
      expect(await send(page, "덮어쓰지 마")).toBe("답: 덮어쓰지 마");
      await shell.flush();
      expect(shell.calls.some((c) => c.cmd === "store.set")).toBe(false);
      expect(contents(JSON.parse(shell.readFile("chat.json")!).messages)).toEqual(["user:m1", "assistant:m2"]);
      await page.chatStore.getState().init(true);
      expect(contents(page.chatStore.getState().messages)).toEqual(["user:m1", "assistant:m2"]);
    },
  );

  it("after an init that could not open the file, 초기화 opens nothing and later replies write nothing", async () => {
    const shell = createMemoryShell(withHistory(conversation(2)));
    const page = await loadChatPage(shell);
    page.signIn();
    shell.fail("store.load", "no data folder", 1);
    await page.chatStore.getState().init(true);
    replyEach(service);
    await send(page, "하나");
    await page.chatStore.getState().clear();
    expect(page.chatStore.getState().messages).toEqual([]);
    await send(page, "둘");
    await shell.flush();
    expect(shell.calls.filter((c) => c.cmd.startsWith("store.")).map((c) => c.cmd)).toEqual(["store.load"]);
    expect(contents(JSON.parse(shell.readFile("chat.json")!).messages)).toEqual(["user:m1", "assistant:m2"]);
  });

  it.each([
    ["on while the overlay started without it: this session's turns never replace the stored ones", false, true],
    ["off while the overlay started with it: the replies are still written", true, false],
  ])("the keep setting switched %s, until the next start", async (_, keep, switched) => {
    const stored = conversation(2);
    const { shell, page } = await overlay(withHistory(stored), keep);
    // The overlay starts the store with the setting's value.
    await page.settingsStore.getState().update({ privacy: { storeChatHistory: keep } });
    const pending = send(page, "설정 바뀐 뒤");
    await page.settingsStore.getState().update({ privacy: { storeChatHistory: switched } });
    service.last.respond(200, { reply: "답", credits: 3 });
    expect(await pending).toBe("답");
    replyEach(service);
    await send(page, "또");
    await shell.flush();
    const session = ["user:설정 바뀐 뒤", "assistant:답", "user:또", "assistant:답: 또"];
    expect(contents(page.chatStore.getState().messages)).toEqual(
      keep ? ["user:m1", "assistant:m2", ...session] : session,
    );
    if (keep) expect(contents(storedMessages(shell)!)).toEqual(["user:m1", "assistant:m2", ...session]);
    else expect(storedMessages(shell)).toEqual(stored);

    // The next start takes the setting as it is now: the stored turns, untouched, come back.
    const next = await overlay(
      { files: { "chat.json": JSON.parse(shell.readFile("chat.json")!) }, autoSaveMs: null },
      switched,
    );
    expect(contents(next.page.chatStore.getState().messages)).toEqual(switched ? ["user:m1", "assistant:m2"] : []);
  });
});

describe("clear", () => {
  it("during a request: the list empties at once, the reply becomes the only turn and is saved", async () => {
    const { shell, page } = await overlay(withHistory(conversation(4)));
    const pending = send(page, "질문");
    await page.chatStore.getState().clear();
    expect(page.chatStore.getState()).toMatchObject({ messages: [], sending: true, error: null });
    expect(storedMessages(shell)).toBeUndefined();
    service.last.respond(200, { reply: "혼자 남은 답", credits: 2 });
    await pending;
    expect(contents(page.chatStore.getState().messages)).toEqual(["assistant:혼자 남은 답"]);
    expect(contents(storedMessages(shell)!)).toEqual(["assistant:혼자 남은 답"]);
  });

  it("during a request that then fails: only the error line is set", async () => {
    const { page } = await overlay(withHistory(conversation(4)));
    const pending = send(page, "질문");
    await page.chatStore.getState().clear();
    service.last.respond(500, { error: "실패" });
    await pending;
    expect(page.chatStore.getState()).toMatchObject({ messages: [], sending: false, error: "실패" });
  });

  it("from the settings window empties the overlay's conversation and error line", async () => {
    const { shell, page } = await overlay(withHistory(conversation(4)));
    service.answer = (r) => r.drop();
    await send(page, "실패할 말");
    const settingsPage = await loadChatPage(shell, "settings");
    await settingsPage.chatStore.getState().clear();
    await shell.flush();
    expect(page.chatStore.getState()).toMatchObject({ messages: [], error: null });
    expect(JSON.parse(shell.readFile("chat.json")!)).toEqual({});
  });

  it.each<[string, boolean, (page: ChatPage) => Promise<unknown>]>([
    ["history not kept", false, (page) => send(page, "기록 안 함")],
    [
      "every send failed",
      true,
      (page) => {
        service.answer = (r) => r.drop();
        return send(page, "실패");
      },
    ],
    [
      "after the overlay's own 초기화",
      true,
      async (page) => {
        await page.chatStore.getState().clear();
        service.answer = (r) => r.respond(500, { error: "실패" });
        await send(page, "초기화 뒤");
      },
    ],
  ])(
    "from the settings window with no stored history (%s) still empties the overlay's conversation",
    async (_, keep, arrange) => {
      const { shell, page } = await overlay({ files: { "chat.json": {} }, autoSaveMs: null }, keep);
      replyEach(service);
      await arrange(page);
      await shell.flush();
      expect(storedMessages(shell)).toBeUndefined();
      expect(page.chatStore.getState().messages.length).toBeGreaterThan(0);
      const settingsPage = await loadChatPage(shell, "settings");
      await settingsPage.chatStore.getState().clear();
      await shell.flush();
      expect(page.chatStore.getState()).toMatchObject({ messages: [], error: null });
      expect(JSON.parse(shell.readFile("chat.json")!)).toEqual({});
    },
  );

  it("the overlay follows only deletions: a value written by another window is ignored", async () => {
    const { shell, page } = await overlay(withHistory(conversation(2)));
    const other = await loadChatPage(shell, "settings");
    other.signIn();
    await other.chatStore.getState().init(true);
    replyEach(service);
    await other.chatStore.getState().send("다른 창", other.settings);
    await shell.flush();
    expect(contents(page.chatStore.getState().messages)).toEqual(["user:m1", "assistant:m2"]);
  });

  it("its own deletion does not empty a message sent right after it", async () => {
    const { shell, page } = await overlay(withHistory(conversation(2)));
    const cleared = page.chatStore.getState().clear();
    void send(page, "바로 다음");
    await cleared;
    await shell.flush();
    expect(contents(page.chatStore.getState().messages)).toEqual(["user:바로 다음"]);
  });
});
