import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/preact";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { createMemoryShell, type MemoryShell, type MemoryShellOptions, openWindow } from "../platform/testing";

// The first load of the screen's modules compiles them; on a busy machine that alone can outlast a
// test's time limit, so it happens here, once.
beforeAll(() => import("./index"), 60_000);

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

beforeEach(() => {
  // stats.json is keyed by the UTC day.
  vi.useFakeTimers({ toFake: ["Date"], now: new Date("2026-03-02T03:00:00Z") });
  // No web service unless a test serves one: a stored session's balance request then fails quietly.
  vi.stubGlobal(
    "fetch",
    vi.fn(async () => {
      throw new TypeError("Failed to fetch");
    }),
  );
});

const today = "2026-03-02";

/** A fresh settings page over the shell's window "settings": its own stores and screen. */
function loadSettingsPage(shell: MemoryShell) {
  return openWindow(shell, "settings", async () => {
    const [screen, { settingsStore }, { alarmStore }, { focusTimerStore }] = await Promise.all([
      import("./index"),
      import("../foundation"),
      import("../alarms"),
      import("../focus"),
    ]);
    return { ...screen, settingsStore, alarmStore, focusTimerStore };
  });
}

async function settle(shell: MemoryShell) {
  for (let i = 0; i < 3; i++) {
    await act(async () => {
      await shell.flush();
    });
  }
}

/** Starts the screen over a fresh shell; `prepare` steers the shell before the page first talks to it. */
async function mount(options: MemoryShellOptions = {}, prepare?: (shell: MemoryShell) => void) {
  const shell = createMemoryShell(options);
  prepare?.(shell);
  const page = await loadSettingsPage(shell);
  render(<page.SettingsWindow />);
  await settle(shell);
  return { shell, page };
}

const tab = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
const field = (label: string | RegExp) => screen.getByLabelText(label) as HTMLInputElement;
const stored = (shell: MemoryShell) => (shell.storeContent("settings.json")?.settings ?? {}) as Record<string, any>;
/** The button of a row, named by the row's text (the row is its label), and showing `text`. */
const rowButton = (row: string, text: string) => {
  const button = screen.getByRole("button", { name: row });
  expect(button.textContent).toBe(text);
  return button;
};
/** The web engine's confirmation prompt, answering `answer`. */
const answerConfirm = (answer: boolean) => {
  const confirm = vi.fn(() => answer);
  vi.stubGlobal("confirm", confirm);
  return confirm;
};
/** Types into a field as the browser reports it: the field has the focus, its value changes, then an input event. */
const enter = (input: HTMLInputElement, value: string) => {
  input.focus();
  fireEvent.input(input, { target: { value } });
};

describe("SettingsWindow start", () => {
  it("shows only the loading text until the settings file has been read", async () => {
    const shell = createMemoryShell();
    const held = shell.pause("store.get");
    const page = await loadSettingsPage(shell);
    render(<page.SettingsWindow />);
    await settle(shell);
    expect(document.body.textContent).toBe("불러오는 중…");
    // Every store was started, in order, while none has read its file yet: none waits for another.
    const opened = shell.calls.filter((call) => call.cmd === "store.load").map((call) => call.args.path);
    expect(opened).toEqual(["settings.json", "alarms.json", "stats.json", "auth.json"]);
    expect(held.pending).toBe(4);
    held.release();
    await settle(shell);
    expect(screen.getByText("Tovu 설정")).toBeTruthy();
    expect(
      screen
        .getAllByRole("button")
        .slice(0, 6)
        .map((b) => b.textContent),
    ).toEqual(["General", "Character", "Focus Timer", "Alarms", "AI", "About"]);
  });

  it("keeps showing the loading text when settings.json cannot be opened", async () => {
    const shell = createMemoryShell();
    shell.fail("store.load", "no data folder");
    const page = await loadSettingsPage(shell);
    render(<page.SettingsWindow />);
    await settle(shell);
    expect(document.body.textContent).toBe("불러오는 중…");
  });

  it("a fresh install shows every default", async () => {
    await mount();
    expect(field("항상 위에 표시").checked).toBe(true);
    expect(field("클릭 통과 모드 (캐릭터 클릭 불가)").checked).toBe(false);
    tab("Character");
    expect(field("이름").value).toBe("Tovu");
    expect(field("크기 (100%)").value).toBe("1");
    expect(field("고정 메시지").value).toBe("");
    expect(field("고정 메시지").placeholder).toBe("예: 오늘은 배포하는 날");
    expect(field("고정 메시지 표시").checked).toBe(false);
    tab("Focus Timer");
    expect(screen.getByText("오늘 집중 0분 · 완료 세트 0개")).toBeTruthy();
    expect(
      ["집중 시간 (분)", "휴식 시간 (분)", "긴 휴식 시간 (분)", "세트 수 (긴 휴식 전)"].map(
        (label) => field(label).value,
      ),
    ).toEqual(["25", "5", "15", "4"]);
    expect(field("집중 후 휴식 자동 시작").checked).toBe(true);
    expect(field("휴식 후 집중 자동 시작").checked).toBe(false);
    tab("Alarms");
    expect(screen.getByText("등록된 알람이 없어요. ＋ 버튼으로 추가해보세요.")).toBeTruthy();
    tab("AI");
    expect(field("대화 기록 저장").checked).toBe(true);
    expect(screen.getByText("남은 크레딧").nextElementSibling?.textContent).toBe("—");
    tab("About");
    expect(screen.getByText("버전 0.1.0")).toBeTruthy();
  });

  it("shows the stored record and today's tally", async () => {
    await mount({
      files: {
        "settings.json": {
          settings: {
            version: "0.3.0",
            characterName: "토부",
            overlay: { scale: 0.85 },
            pomodoro: { focusMinutes: -5, breakMinutes: 7, longBreakMinutes: 2000 },
          },
        },
        "stats.json": {
          [today]: { focusSeconds: 3719, completedCycles: 2 },
          "2026-03-01": { focusSeconds: 60, completedCycles: 9 },
        },
      },
    });
    tab("Character");
    expect(field("이름").value).toBe("토부");
    expect(field("크기 (85%)").value).toBe("0.85");
    tab("Focus Timer");
    expect(screen.getByText("오늘 집중 61분 · 완료 세트 2개")).toBeTruthy();
    // Lengths outside the steppers' ranges show as stored (the overlay's timer runs the same).
    expect(
      ["집중 시간 (분)", "휴식 시간 (분)", "긴 휴식 시간 (분)", "세트 수 (긴 휴식 전)"].map(
        (label) => field(label).value,
      ),
    ).toEqual(["-5", "7", "2000", "4"]);
    // The record's own version.
    tab("About");
    expect(screen.getByText("버전 0.3.0")).toBeTruthy();
  });
});

describe("SettingsWindow navigation", () => {
  it("shows one section at a time, the chosen tab's", async () => {
    await mount();
    const headings = () => screen.getAllByRole("heading").map((h) => h.textContent);
    expect(headings()).toEqual(["일반"]);
    for (const [name, heading] of [
      ["Character", "캐릭터"],
      ["Focus Timer", "집중 타이머"],
      ["Alarms", "알람"],
      ["AI", "AI"],
      ["About", "Tovu"],
      ["General", "일반"],
    ] as const) {
      tab(name);
      expect(headings()).toEqual([heading]);
      expect(screen.getByRole("button", { name }).getAttribute("aria-current")).toBe("page");
    }
  });
});

describe("SettingsWindow controls", () => {
  it.each([
    ["General", "항상 위에 표시", { overlay: { alwaysOnTop: false } }, false],
    ["General", "클릭 통과 모드 (캐릭터 클릭 불가)", { overlay: { clickThrough: true } }, true],
    ["Character", "고정 메시지 표시", { showPinnedMessage: true }, true],
    ["Focus Timer", "집중 후 휴식 자동 시작", { pomodoro: { autoStartBreak: false } }, false],
    ["Focus Timer", "휴식 후 집중 자동 시작", { pomodoro: { autoStartFocus: true } }, true],
    ["AI", "대화 기록 저장", { privacy: { storeChatHistory: false } }, false],
  ])(
    "%s: the checkbox %s writes its setting and keeps the rest of the record",
    async (name, label, change, checked) => {
      const { shell } = await mount();
      tab(name);
      fireEvent.click(field(label));
      await settle(shell);
      const written = stored(shell);
      expect(written).toMatchObject(change);
      // The whole record is written: the group's other fields, and the other groups.
      expect(written.overlay.scale).toBe(1);
      expect(written.pomodoro.focusMinutes).toBe(25);
      expect(written.version).toBe("0.1.0");
      expect(JSON.parse(shell.readFile("settings.json")!).settings).toEqual(written);
      expect(field(label).checked).toBe(checked);
    },
  );

  /** The overlay window's settings store, over the same shell: its writes reach this window through the key watch. */
  async function otherWindow(shell: MemoryShell) {
    const overlay = await openWindow(shell, "main", () => import("../foundation"));
    await overlay.settingsStore.getState().init();
    return overlay.settingsStore;
  }

  it("the text fields write every keystroke as typed, an empty name included, and show the record", async () => {
    const { shell } = await mount();
    tab("Character");
    enter(field("이름"), "토");
    await settle(shell);
    expect(stored(shell).characterName).toBe("토");
    enter(field("이름"), "");
    await settle(shell);
    expect(stored(shell).characterName).toBe("");
    expect(field("이름").value).toBe("");
    enter(field("고정 메시지"), "  배포 날 ");
    await settle(shell);
    expect(stored(shell).pinnedMessage).toBe("  배포 날 ");
    // What they show is the record: the other window's write replaces it.
    const other = await otherWindow(shell);
    await other.getState().update({ characterName: "토부", pinnedMessage: "회의" });
    await settle(shell);
    expect([field("이름").value, field("고정 메시지").value]).toEqual(["토부", "회의"]);
  });

  it.each([
    ["집중 시간 (분)", "focusMinutes", "", 25],
    ["집중 시간 (분)", "focusMinutes", "200", 200],
    ["집중 시간 (분)", "focusMinutes", "0.33", 0.33],
    ["집중 시간 (분)", "focusMinutes", "050", 50],
    ["휴식 시간 (분)", "breakMinutes", "0", 5],
    ["휴식 시간 (분)", "breakMinutes", "-3", -3],
    ["긴 휴식 시간 (분)", "longBreakMinutes", "", 15],
    ["긴 휴식 시간 (분)", "longBreakMinutes", "45.0", 45],
    ["세트 수 (긴 휴식 전)", "cyclesBeforeLongBreak", "0", 4],
    ["세트 수 (긴 휴식 전)", "cyclesBeforeLongBreak", "12", 12],
  ])(
    "%s (%s) given %j writes %s, shows the entry while typed and the value written once left",
    async (label, key, entry, written) => {
      const { shell } = await mount({ files: { "settings.json": { settings: { pomodoro: { [key]: 9 } } } } });
      tab("Focus Timer");
      enter(field(label), entry);
      await settle(shell);
      expect(stored(shell).pomodoro[key]).toBe(written);
      expect(field(label).value).toBe(entry);
      await act(() => field(label).blur());
      expect(field(label).value).toBe(String(written));
    },
  );

  it("a number field shows the record as the other window writes it, but not while it is being typed into", async () => {
    const { shell } = await mount();
    tab("Focus Timer");
    const other = await otherWindow(shell);
    await other.getState().update({ pomodoro: { focusMinutes: 40, breakMinutes: 8 } });
    await settle(shell);
    expect(field("집중 시간 (분)").value).toBe("40");
    enter(field("휴식 시간 (분)"), "");
    await settle(shell);
    await other.getState().update({ pomodoro: { focusMinutes: 45 } });
    await settle(shell);
    expect(field("집중 시간 (분)").value).toBe("45");
    expect(field("휴식 시간 (분)").value).toBe("");
    // The emptied field wrote the default, which the other window's record carries on.
    await act(() => field("휴식 시간 (분)").blur());
    expect(field("휴식 시간 (분)").value).toBe("5");
  });

  it.each([
    ["0.6", 0.6, "크기 (60%)"],
    ["1.15", 1.15, "크기 (115%)"],
    ["0.95", 0.95, "크기 (95%)"],
  ])("the size slider at %s writes %d and reads %s", async (position, scale, label) => {
    const { shell } = await mount();
    tab("Character");
    enter(field("크기 (100%)"), position);
    await settle(shell);
    expect(stored(shell).overlay).toMatchObject({ scale, alwaysOnTop: true, x: -1 });
    expect(field(label).value).toBe(position);
    // The slider shows the record: the other window's write moves it.
    const other = await otherWindow(shell);
    await other.getState().update({ overlay: { scale: 0.75 } });
    await settle(shell);
    expect(field("크기 (75%)").value).toBe("0.75");
  });

  it("the position reset writes x and y of -1 and nothing else of the group", async () => {
    const { shell } = await mount({
      files: { "settings.json": { settings: { overlay: { x: 300, y: 200, scale: 0.7, clickThrough: true } } } },
    });
    fireEvent.click(rowButton("캐릭터 위치 초기화", "초기화"));
    await settle(shell);
    expect(stored(shell).overlay).toEqual({
      x: -1,
      y: -1,
      scale: 0.7,
      alwaysOnTop: true,
      clickThrough: true,
      showSpeechBubble: true,
    });
  });
});

describe("SettingsRow", () => {
  const rowText = (label: string) => screen.getByText(label, { selector: "span" });

  it.each([
    ["General", "항상 위에 표시", (shell: MemoryShell) => expect(stored(shell).overlay.alwaysOnTop).toBe(false)],
    ["Character", "고정 메시지 표시", (shell: MemoryShell) => expect(stored(shell).showPinnedMessage).toBe(true)],
    [
      "General",
      "캐릭터 위치 초기화",
      (shell: MemoryShell) => expect(stored(shell).overlay).toMatchObject({ x: -1, y: -1 }),
    ],
  ])("%s: a click on the text %s acts as a click on its control", async (name, label, check) => {
    const { shell } = await mount({ files: { "settings.json": { settings: { overlay: { x: 5, y: 6 } } } } });
    tab(name);
    fireEvent.click(rowText(label));
    await settle(shell);
    check(shell);
  });

  it("a click on the text of the deletion row asks first", async () => {
    const confirm = answerConfirm(false);
    await mount();
    fireEvent.click(rowText("모든 데이터 삭제"));
    expect(confirm).toHaveBeenCalledWith("설정, 통계, 채팅 기록을 모두 삭제할까요?");
  });

  it("holds its text and control in one label", async () => {
    const { page } = await mount();
    cleanup();
    render(
      <page.SettingsRow label="이름">
        <input type="text" />
      </page.SettingsRow>,
    );
    const label = screen.getByText("이름").closest("label")!;
    expect(label.querySelector("input")).toBe(screen.getByLabelText("이름"));
    // Its look is measured in the browser (settingsWindow.page.test.ts).
  });
});

describe("SettingsWindow alarms", () => {
  const alarms = [
    { id: "a", time: "07:30", message: "", repeat: "daily", enabled: true },
    { id: "b", time: "09:00", message: "회의", repeat: "weekly", weekdays: [1, 3], enabled: false },
  ];
  const list = () => screen.getAllByRole("listitem");
  const storedAlarms = (shell: MemoryShell) => shell.storeContent("alarms.json")?.alarms;

  it("lists the alarms in store order; a disabled one struck through until it is ticked", async () => {
    const { shell } = await mount({ files: { "alarms.json": { alarms } } });
    tab("Alarms");
    const [first, second] = list().map((row) => within(row).getAllByRole("button")[0]!);
    // No message: the time and the repetition only.
    expect(first!.textContent).toBe("07:30매일");
    expect(first!.children).toHaveLength(2);
    expect(first!.className).not.toContain("line-through");
    expect(second!.textContent).toBe("09:00회의매주 월·수");
    expect(second!.className).toContain("line-through");
    expect(second!.className).toContain("text-slate-400");

    fireEvent.click(within(list()[1]!).getByRole("checkbox"));
    await settle(shell);
    expect(storedAlarms(shell)).toMatchObject([{ id: "a" }, { id: "b", enabled: true }]);
    expect(within(list()[1]!).getAllByRole("button")[0]!.className).not.toContain("line-through");
  });

  it("삭제 removes the alarm at once without asking", async () => {
    const confirm = answerConfirm(false);
    const { shell } = await mount({ files: { "alarms.json": { alarms } } });
    tab("Alarms");
    fireEvent.click(within(list()[0]!).getByRole("button", { name: "삭제" }));
    await settle(shell);
    expect(confirm).not.toHaveBeenCalled();
    expect(storedAlarms(shell)).toMatchObject([{ id: "b" }]);
    expect(list()).toHaveLength(1);
  });

  it.each([
    ["the row's text", (row: HTMLElement) => within(row).getAllByRole("button")[0]!],
    ["수정", (row: HTMLElement) => within(row).getByRole("button", { name: "수정" })],
  ])("%s opens the editor for that alarm; cancelling leaves the list unchanged", async (_how, opener) => {
    const { shell } = await mount({ files: { "alarms.json": { alarms } } });
    tab("Alarms");
    const before = shell.readFile("alarms.json");
    fireEvent.click(opener(list()[1]!));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByRole("heading").textContent).toBe("알람 수정");
    expect((within(dialog).getByPlaceholderText("메시지 (예: 회의 시작)") as HTMLInputElement).value).toBe("회의");
    fireEvent.click(within(dialog).getByRole("button", { name: "취소" }));
    await settle(shell);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(shell.readFile("alarms.json")).toBe(before);
    expect(list()).toHaveLength(2);
  });

  it("＋ 알람 추가 opens an empty editor whose save adds the alarm to the list and the file", async () => {
    const { shell } = await mount({ files: { "alarms.json": { alarms } } });
    tab("Alarms");
    fireEvent.click(screen.getByRole("button", { name: "＋ 알람 추가" }));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByRole("heading").textContent).toBe("알람 추가");
    fireEvent.input(within(dialog).getByPlaceholderText("메시지 (예: 회의 시작)"), { target: { value: "물 마시기" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "저장" }));
    await settle(shell);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(list().map((row) => within(row).getAllByRole("button")[0]!.textContent)).toEqual([
      "07:30매일",
      "09:00회의매주 월·수",
      "09:00물 마시기한 번",
    ]);
    expect(storedAlarms(shell)).toHaveLength(3);
  });

  it("follows an alarm list written by the other window", async () => {
    const { shell } = await mount({ files: { "alarms.json": { alarms } } });
    tab("Alarms");
    const overlay = await openWindow(shell, "main", () => import("../alarms"));
    await overlay.alarmStore.getState().init();
    await overlay.alarmStore.getState().remove("a");
    await settle(shell);
    expect(list()).toHaveLength(1);
  });
});

describe("SettingsWindow deleting all data", () => {
  const files = {
    "settings.json": { settings: { characterName: "토부", pomodoro: { focusMinutes: 50 } } },
    "stats.json": {
      [today]: { focusSeconds: 1800, completedCycles: 1 },
      "2026-02-28": { focusSeconds: 60, completedCycles: 0 },
    },
    "alarms.json": { alarms: [{ id: "a", time: "07:30", message: "", repeat: "daily", enabled: true }] },
    "auth.json": { auth: { session: { token: "t", user: { id: "u" } } } },
    "chat.json": { messages: [{ id: "m", role: "user", content: "안녕", createdAt: 1 }] },
  };

  it("declined, changes nothing", async () => {
    const confirm = answerConfirm(false);
    const { shell } = await mount({ files });
    const before = { ...shell.files };
    fireEvent.click(rowButton("모든 데이터 삭제", "전체 삭제"));
    await settle(shell);
    shell.saveAll();
    expect(confirm).toHaveBeenCalledTimes(1);
    expect(shell.files).toEqual(before);
    tab("Character");
    expect(field("이름").value).toBe("토부");
  });

  it.each([
    ["", false],
    // The window then learns nothing from the files' change notifications: it shows the deletion by itself.
    [", also when no change of a file reaches this window", true],
  ])(
    "confirmed, empties settings.json and stats.json and shows the defaults; alarms and the sign-in stay%s",
    async (_how, deaf) => {
      answerConfirm(true);
      const { shell } = await mount({ files }, (shell) => deaf && shell.fail("event.listen", "no events"));
      tab("Focus Timer");
      expect(screen.getByText("오늘 집중 30분 · 완료 세트 1개")).toBeTruthy();
      tab("General");
      fireEvent.click(rowButton("모든 데이터 삭제", "전체 삭제"));
      await settle(shell);
      expect(JSON.parse(shell.readFile("settings.json")!)).toEqual({});
      expect(JSON.parse(shell.readFile("stats.json")!)).toEqual({});
      expect(shell.readFile("alarms.json")).toBe(JSON.stringify(files["alarms.json"], null, 2));
      expect(shell.readFile("auth.json")).toBe(JSON.stringify(files["auth.json"], null, 2));
      expect(JSON.parse(shell.readFile("chat.json")!)).toEqual({});
      tab("Focus Timer");
      expect(screen.getByText("오늘 집중 0분 · 완료 세트 0개")).toBeTruthy();
      expect(field("집중 시간 (분)").value).toBe("25");
      tab("Character");
      expect(field("이름").value).toBe("Tovu");
    },
  );
});

describe("SettingsWindow AI tab", () => {
  it.each([
    ["its button", () => rowButton("대화 기록 삭제", "삭제")],
    ["the row's text", () => screen.getByText("대화 기록 삭제", { selector: "span" })],
  ])("대화 기록 삭제 by %s deletes the stored chat history at once, and nothing else", async (_how, target) => {
    const confirm = answerConfirm(true);
    const chat = { messages: [{ id: "m", role: "user", content: "안녕", createdAt: 1 }], other: 1 };
    const { shell } = await mount({
      files: { "chat.json": chat, "settings.json": { settings: { characterName: "토부" } } },
    });
    tab("AI");
    fireEvent.click(target());
    await settle(shell);
    expect(JSON.parse(shell.readFile("chat.json")!)).toEqual({ other: 1 });
    expect(confirm).not.toHaveBeenCalled();
    expect(stored(shell).characterName).toBe("토부");
  });

  const session = { token: "f".repeat(64), user: { id: "u-1" } };
  const signedIn = { "auth.json": { auth: { session } } };

  /** The web service's balance endpoint: answers in turn with `answers` (a number, or a failing status). */
  function serveBalance(...answers: (number | { status: number })[]) {
    const asked: string[] = [];
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string, init: RequestInit = {}) => {
        asked.push(`${init.method ?? "GET"} ${new URL(url).pathname}`);
        const answer = answers.length > 1 ? answers.shift()! : answers[0]!;
        return typeof answer === "number"
          ? Response.json({ credits: answer })
          : Response.json({ error: "서버 오류" }, { status: answer.status });
      }),
    );
    return asked;
  }

  const balance = () => screen.getByText("남은 크레딧").nextElementSibling?.textContent;

  it("asks for the balance each time the tab is chosen, not while it stays chosen", async () => {
    const asked = serveBalance(7);
    const { shell } = await mount({ files: signedIn });
    // The account store's own request when it starts with a stored session.
    expect(asked).toEqual(["GET /api/account/me"]);
    for (const [name, total] of [
      ["AI", 2],
      ["General", 2],
      ["AI", 3],
      ["AI", 3],
      ["About", 3],
      ["AI", 4],
    ] as const) {
      tab(name);
      await settle(shell);
      expect(asked).toHaveLength(total);
    }
  });

  it("shows the balance with grouped digits; a failed refresh keeps what was shown", async () => {
    serveBalance(1234, 98765, { status: 500 });
    const { shell } = await mount({ files: signedIn });
    tab("AI");
    await settle(shell);
    expect(balance()).toBe("98,765");
    tab("General");
    tab("AI");
    await settle(shell);
    expect(balance()).toBe("98,765");
    expect(screen.getByText(/^메시지 1회에/).textContent).toBe(
      "메시지 1회에 1크레딧이 사용돼요. 크레딧 충전 기능은 곧 제공될 예정이에요.",
    );
  });

  it("shows — while no balance was ever known", async () => {
    serveBalance({ status: 503 });
    const { shell } = await mount({ files: signedIn });
    tab("AI");
    await settle(shell);
    expect(balance()).toBe("—");
  });
});
