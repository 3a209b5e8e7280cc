// An in-memory shell for tests: the same calls, answers, refusals and events as the native shell,
// with its windows, store service, notifications, opener and log lines held in plain objects that a
// test reads and changes. Calls and events travel as JSON text and are answered later on the
// microtask queue, as the bridge answers them later on the page's event loop; `flush()` waits until
// nothing moves any more and works under fake timers too.
import {
  anyArg,
  booleanArg,
  checkArguments,
  integerArg,
  optionalStringArg,
  ShellRejection,
  stringArg,
  type Args,
  type CallReferences,
} from "./shellArgs";
import {
  ANSWERED_OPERATIONS,
  FOLDER_NAMES,
  GRANTED_OPERATIONS,
  GRANTED_WINDOWS,
  NOTIFICATION_FIELDS,
  OPENER_URL_PATTERNS,
} from "./operationCatalogue.generated";
import type { EventHandler, Transport } from "../transport";
import type { InputRectangle, Monitor, Position, Size } from "../window";

export interface MemoryWindowState {
  readonly label: string;
  visible: boolean;
  focused: boolean;
  /** Outer top-left corner, physical pixels. */
  position: Position;
  /** Logical pixels. */
  size: Size;
  resizable: boolean;
  alwaysOnTop: boolean;
  ignoreCursor: boolean;
  /** Where the page said the window takes the pointer (logical pixels); null: the whole window. */
  inputRegion: InputRectangle[] | null;
  scaleFactor: number;
  monitor: Monitor | null;
  /**
   * Whether the primary button is down over the window now; `start_dragging` needs it. True by default,
   * since a page starts a drag from a press it has just seen.
   */
  pointerPressed: boolean;
  /** Native move drags started. */
  drags: number;
}

export interface SentNotification {
  window: string;
  title: string;
  body: string;
}

export interface ShellCall {
  window: string;
  cmd: string;
  args: Args;
}

export interface OAuthServerInfo {
  port: number;
  state: string;
}

export interface MemoryShellOptions {
  /** Window labels in the shell's order; default ["main", "settings"]. */
  windows?: string[];
  /** Files on disk before the process starts: their text, or a record written as the service would. */
  files?: Record<string, string | Record<string, unknown>>;
  /** What `start_oauth_server` answers. */
  oauth?: OAuthServerInfo;
  /** Answers of the notification service; by default permission is granted. */
  notificationPermission?: { granted?: boolean; answer?: string };
  /** Delay of the service's own save after a change; null turns it off. Default 100 ms. */
  autoSaveMs?: number | null;
}

export interface PausedCommand {
  /** Calls held so far and not yet answered. */
  readonly pending: number;
  /** Answers the held calls in order, and lets later ones through. */
  release(): void;
}

export interface MemoryShell {
  /** The labels, in the shell's order. */
  readonly labels: readonly string[];
  /** The transport of the page in window `label`, for `setTransport` or `createPlatform`. */
  transport(label: string): Transport;
  /** The window's live state: read it, or change it as the system or the user would. */
  window(label: string): MemoryWindowState;
  /** The desktop's monitors, as `available_monitors` answers them; change the list as the system would. */
  monitors: Monitor[];
  /** The system or the user moved the window: sets its position and sends "window-moved" to it. */
  moveWindow(label: string, x: number, y: number): void;
  /** The shell emits an event: to `target` only, or to every listening window. */
  emit(event: string, payload?: unknown, target?: string): void;
  /** The event names window `label`'s page listens to. */
  listening(label: string): string[];
  /** The page in window `label` loads again: its event registrations and its input region are dropped. */
  reload(label: string): void;

  /** The disk: file name -> text, as the last save (or the preset) left it. */
  readonly files: Record<string, string>;
  readFile(name: string): string | undefined;
  /** The service's in-memory copy of an open file, or undefined when it was never opened. */
  storeContent(name: string): Record<string, unknown> | undefined;
  /** Writes every open file, as the shell does at exit. */
  saveAll(): void;

  /** Lines written by `log_message`, without the line feed. */
  readonly logs: string[];
  /** Standard output as the shell writes it. */
  readonly stdout: string;
  readonly notifications: SentNotification[];
  notificationPermission: { granted: boolean; answer: string };
  /** URLs the opener accepted. */
  readonly openedUrls: string[];
  oauth: OAuthServerInfo;
  readonly oauthStarts: number;
  /** Every call that reached the shell, in arrival order. */
  readonly calls: ShellCall[];

  /** The next `times` calls of `cmd` (default: all until `fail(cmd, null)`) are rejected with `error`. */
  fail(cmd: string, error: string | null, times?: number): void;
  /** Holds calls of `cmd` unanswered (and without effect) until released. */
  pause(cmd: string): PausedCommand;
  /** Resolves once calls, answers and events have stopped moving. */
  flush(): Promise<void>;
}

/** Operations the shell grants (the catalogue the native shell is built with) and windows they are granted to. */
const GRANTED = new Set(GRANTED_OPERATIONS);
const GRANTED_TO = new Set(GRANTED_WINDOWS);
/** The opener's URL patterns end in "*", which matches anything. */
const OPENER_PREFIXES = OPENER_URL_PATTERNS.map((pattern) => pattern.replace(/\*$/, ""));

export const NO_POINTER_PRESS = "no pointer press to drag from";

export function refusalText(cmd: string): string {
  return `Command ${cmd} is not allowed in this window`;
}

/** A granted operation that the native shell does not answer either. */
export function notSupportedText(cmd: string): string {
  return `${cmd} is not supported on this platform`;
}

/** A granted operation that only the native shell answers (the front end does not call it). */
export function notAnsweredHereText(cmd: string): string {
  return `${cmd} is not answered by the in-memory shell`;
}

export function notFoundText(cmd: string): string {
  return `Command ${cmd} not found`;
}

export function badStorePathText(path: string): string {
  return `store path "${path}" is not a bare file name`;
}

export function unknownRidText(rid: number): string {
  return `no store file has rid ${rid}`;
}

export function unknownWindowText(label: string): string {
  return `no window labelled "${label}"`;
}

export function outOfScopeUrlText(url: string): string {
  return `URL is outside the opener's scope: ${url}`;
}

/** A bare file name: not empty, no "/", no "..", so not absolute either. */
export function isBareFileName(path: string): boolean {
  return path.length > 0 && !path.includes("/") && !path.includes("..") && !path.includes("\0");
}

// eslint-disable-next-line no-control-regex -- the control characters are what it looks for
const controlCharacter = /[\u0000-\u001f\u007f-\u009f]/;

/**
 * Why the shell refuses `path` as a store file name, or null when it takes it: a bare file name, with
 * no control character, not beginning with "." (the service's own files, the lock and a save's
 * temporary files, do).
 */
export function storePathRefusal(path: string): string | null {
  if (!isBareFileName(path)) return badStorePathText(path);
  if (controlCharacter.test(path)) return `store path ${JSON.stringify(path)} holds a control character`;
  if (path.startsWith(".")) return `store path "${path}" begins with ".", as only the store's own files do`;
  return null;
}

/** The one monitor of a new memory shell: 1920 x 1080 with a 40 px panel at its bottom. */
function defaultMonitor(): Monitor {
  return {
    name: "memory-0",
    position: { x: 0, y: 0 },
    size: { width: 1920, height: 1080 },
    scaleFactor: 1,
    workArea: { position: { x: 0, y: 0 }, size: { width: 1920, height: 1040 } },
  };
}

function defaultWindow(label: string, index: number): MemoryWindowState {
  const monitor = defaultMonitor();
  const common = {
    label,
    focused: false,
    ignoreCursor: false,
    inputRegion: null,
    scaleFactor: 1,
    monitor,
    pointerPressed: true,
    drags: 0,
  };
  if (label === "main") {
    return {
      ...common,
      visible: true,
      focused: true,
      position: { x: 100, y: 100 },
      size: { width: 360, height: 600 },
      resizable: false,
      alwaysOnTop: true,
    };
  }
  if (label === "settings") {
    return {
      ...common,
      visible: false,
      position: { x: 400, y: 200 },
      size: { width: 920, height: 660 },
      resizable: true,
      alwaysOnTop: false,
    };
  }
  return {
    ...common,
    visible: true,
    position: { x: 50 * (index + 1), y: 50 * (index + 1) },
    size: { width: 800, height: 600 },
    resizable: true,
    alwaysOnTop: false,
  };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function copyJson<T>(value: T): T {
  return value === undefined ? value : (JSON.parse(JSON.stringify(value)) as T);
}

/** A file's text as the service reads it: a JSON object, else empty. */
function readContent(text: string | undefined): Map<string, unknown> {
  if (text === undefined) return new Map();
  try {
    const parsed: unknown = JSON.parse(text);
    return isRecord(parsed) ? new Map(Object.entries(parsed)) : new Map();
  } catch {
    return new Map();
  }
}

interface OpenFile {
  path: string;
  rid: number;
  content: Map<string, unknown>;
  autoSave: ReturnType<typeof setTimeout> | null;
}

interface Page {
  label: string;
  handler: EventHandler | null;
  listening: Set<string>;
  transport: Transport;
}

interface Failure {
  error: string;
  remaining: number;
}

interface HeldCall {
  page: Page;
  cmd: string;
  args: Args;
  resolve: (reply: string) => void;
}

export function createMemoryShell(options: MemoryShellOptions = {}): MemoryShell {
  const labels = [...(options.windows ?? ["main", "settings"])];
  const windows = new Map(labels.map((label, index) => [label, defaultWindow(label, index)]));
  const pages = new Map<string, Page>();
  const files: Record<string, string> = {};
  for (const [name, content] of Object.entries(options.files ?? {})) {
    files[name] = typeof content === "string" ? content : JSON.stringify(content, null, 2);
  }
  const openFiles = new Map<string, OpenFile>();
  const byRid = new Map<number, OpenFile>();
  let nextRid = 1;
  const autoSaveMs = options.autoSaveMs === undefined ? 100 : options.autoSaveMs;
  const failures = new Map<string, Failure>();
  const paused = new Map<string, HeldCall[]>();
  let activity = 0;

  const later = (work: () => void) => {
    activity++;
    void Promise.resolve().then(() => {
      activity++;
      work();
    });
  };

  const windowState = (label: string): MemoryWindowState => {
    const state = windows.get(label);
    if (!state) throw new Error(`the memory shell has no window labelled ${label}`);
    return state;
  };

  const deliver = (label: string, event: string, payload: unknown) => {
    const page = pages.get(label);
    if (!page || !page.listening.has(event)) return;
    const text = JSON.stringify({ event, payload: payload === undefined ? null : payload });
    later(() => page.handler?.(JSON.parse(text)));
  };

  const broadcast = (event: string, payload: unknown) => {
    for (const label of labels) deliver(label, event, payload);
  };

  const writeFile = (file: OpenFile) => {
    if (file.autoSave !== null) clearTimeout(file.autoSave);
    file.autoSave = null;
    files[file.path] = JSON.stringify(Object.fromEntries(file.content), null, 2);
  };

  /** A change made by the call of window `by`; the event names that window, as the native shell's does. */
  const changed = (by: string, file: OpenFile, key: string, exists: boolean, value?: unknown) => {
    const change = { path: file.path, rid: file.rid, key, exists };
    broadcast("store-change", exists ? { ...change, value, window: by } : { ...change, window: by });
    if (autoSaveMs === null) return;
    if (file.autoSave !== null) clearTimeout(file.autoSave);
    file.autoSave = setTimeout(() => writeFile(file), autoSaveMs);
  };

  const openFile = (cmd: string, args: Args): OpenFile => {
    const rid = integerArg(cmd, args, "rid", "u32");
    const file = byRid.get(rid);
    if (!file) throw new ShellRejection(unknownRidText(rid));
    return file;
  };

  const targetWindow = (page: Page, cmd: string, args: Args): MemoryWindowState => {
    const label = optionalStringArg(cmd, args, "label") ?? page.label;
    const state = windows.get(label);
    if (!state) throw new ShellRejection(unknownWindowText(label));
    return state;
  };

  const moved = (state: MemoryWindowState, x: number, y: number) => {
    state.position = { x, y };
    deliver(state.label, "window-moved", { x, y });
  };

  type Handler = (page: Page, cmd: string, args: Args) => unknown;

  const operations: Record<string, Handler> = {
    log_message: (_page, cmd, args) => {
      const level = stringArg(cmd, args, "level");
      const message = stringArg(cmd, args, "message");
      shell.logs.push(`[webview:${level}] ${message}`);
      stdout += `[webview:${level}] ${message}\n`;
      return null;
    },
    start_oauth_server: () => {
      oauthStarts++;
      return { ...shell.oauth };
    },

    "window.get_all_windows": () => [...labels],
    "window.show": (page, cmd, args) => {
      targetWindow(page, cmd, args).visible = true;
      return null;
    },
    "window.hide": (page, cmd, args) => {
      const state = targetWindow(page, cmd, args);
      state.visible = false;
      state.focused = false;
      return null;
    },
    "window.set_focus": (page, cmd, args) => {
      const state = targetWindow(page, cmd, args);
      for (const other of windows.values()) other.focused = other === state;
      return null;
    },
    "window.is_visible": (page, cmd, args) => targetWindow(page, cmd, args).visible,
    "window.set_position": (page, cmd, args) => {
      const state = targetWindow(page, cmd, args);
      const x = integerArg(cmd, args, "x", "i32");
      const y = integerArg(cmd, args, "y", "i32");
      if (state.position.x !== x || state.position.y !== y) moved(state, x, y);
      return null;
    },
    "window.set_size": (page, cmd, args) => {
      const state = targetWindow(page, cmd, args);
      const width = integerArg(cmd, args, "width", "u32");
      const height = integerArg(cmd, args, "height", "u32");
      state.size = { width, height };
      return null;
    },
    "window.set_resizable": (page, cmd, args) => {
      const state = targetWindow(page, cmd, args);
      state.resizable = booleanArg(cmd, args, "value");
      return null;
    },
    "window.set_always_on_top": (page, cmd, args) => {
      const state = targetWindow(page, cmd, args);
      state.alwaysOnTop = booleanArg(cmd, args, "value");
      return null;
    },
    "window.set_ignore_cursor_events": (page, cmd, args) => {
      const state = targetWindow(page, cmd, args);
      state.ignoreCursor = booleanArg(cmd, args, "value");
      return null;
    },
    "window.set_input_region": (page, cmd, args) => {
      const state = targetWindow(page, cmd, args);
      const rects = args.rects as InputRectangle[] | null | undefined;
      state.inputRegion = rects ? rects.map(({ x, y, width, height }) => ({ x, y, width, height })) : null;
      return null;
    },
    "window.start_dragging": (page, cmd, args) => {
      const state = targetWindow(page, cmd, args);
      if (!state.pointerPressed) throw new ShellRejection(NO_POINTER_PRESS);
      state.drags++;
      return null;
    },
    "window.outer_position": (page, cmd, args) => ({ ...targetWindow(page, cmd, args).position }),
    "window.scale_factor": (page, cmd, args) => targetWindow(page, cmd, args).scaleFactor,
    "window.current_monitor": (page, cmd, args) => copyJson(targetWindow(page, cmd, args).monitor),
    "window.available_monitors": (page, cmd, args) => {
      targetWindow(page, cmd, args);
      return copyJson(shell.monitors);
    },

    "event.listen": (page, cmd, args) => {
      page.listening.add(stringArg(cmd, args, "event"));
      return null;
    },
    "event.unlisten": (page, cmd, args) => {
      page.listening.delete(stringArg(cmd, args, "event"));
      return null;
    },
    "event.emit": (_page, cmd, args) => {
      broadcast(stringArg(cmd, args, "event"), args.payload);
      return null;
    },
    "event.emit_to": (_page, cmd, args) => {
      const target = stringArg(cmd, args, "target");
      deliver(target, stringArg(cmd, args, "event"), args.payload);
      return null;
    },

    "store.load": (_page, cmd, args) => {
      const path = stringArg(cmd, args, "path");
      const refusal = storePathRefusal(path);
      if (refusal !== null) throw new ShellRejection(refusal);
      let file = openFiles.get(path);
      if (!file) {
        file = { path, rid: nextRid++, content: readContent(files[path]), autoSave: null };
        openFiles.set(path, file);
        byRid.set(file.rid, file);
      }
      return file.rid;
    },
    "store.get": (_page, cmd, args) => {
      const file = openFile(cmd, args);
      const key = stringArg(cmd, args, "key");
      return file.content.has(key) ? { exists: true, value: file.content.get(key) } : { exists: false };
    },
    "store.set": (page, cmd, args) => {
      const file = openFile(cmd, args);
      const key = stringArg(cmd, args, "key");
      const value = anyArg(cmd, args, "value");
      file.content.set(key, value);
      changed(page.label, file, key, true, value);
      return null;
    },
    "store.delete": (page, cmd, args) => {
      const file = openFile(cmd, args);
      const key = stringArg(cmd, args, "key");
      const existed = file.content.delete(key);
      if (existed) changed(page.label, file, key, false);
      return existed;
    },
    "store.clear": (page, cmd, args) => {
      const file = openFile(cmd, args);
      const keys = [...file.content.keys()];
      file.content.clear();
      for (const key of keys) changed(page.label, file, key, false);
      return null;
    },
    "store.save": (_page, cmd, args) => {
      writeFile(openFile(cmd, args));
      return null;
    },
    "store.copy_aside": (_page, cmd, args) => {
      const file = openFile(cmd, args);
      const text = JSON.stringify(Object.fromEntries(file.content), null, 2);
      const prefix = `${file.path}.corrupt-`;
      const kept = Object.keys(files).find((name) => name.startsWith(prefix) && files[name] === text);
      if (kept !== undefined) return { copy: kept, keptBefore: true };
      const stamp = new Date().toISOString().replace(/[-:]/g, "").replace(/\.\d+/, "");
      let copy = prefix + stamp;
      for (let n = 2; copy in files; n++) copy = `${prefix}${stamp}-${n}`;
      files[copy] = text;
      return { copy, keptBefore: false };
    },

    "notification.is_permission_granted": () => shell.notificationPermission.granted,
    "notification.request_permission": () => shell.notificationPermission.answer,
    "notification.notify": (page, cmd, args) => {
      const title = stringArg(cmd, args, "title");
      const body = optionalStringArg(cmd, args, "body") ?? "";
      shell.notifications.push({ window: page.label, title, body });
      return null;
    },

    "opener.open_url": (_page, cmd, args) => {
      const url = stringArg(cmd, args, "url");
      if (!OPENER_PREFIXES.some((prefix) => url.startsWith(prefix))) {
        throw new ShellRejection(outOfScopeUrlText(url));
      }
      shell.openedUrls.push(url);
      return null;
    },
  };

  const references: CallReferences = {
    hasWindow: (label) => windows.has(label),
    hasStoreFile: (rid) => byRid.has(rid),
  };
  const argumentContext = { folderNames: FOLDER_NAMES, notificationFields: NOTIFICATION_FIELDS };

  const answer = (page: Page, cmd: string, args: Args): string => {
    const isOwn = !cmd.includes(".");
    const reject = (error: string) => JSON.stringify({ ok: false, error });
    if (isOwn && !Object.prototype.hasOwnProperty.call(operations, cmd)) return reject(notFoundText(cmd));
    if (!isOwn && (!GRANTED.has(cmd) || !GRANTED_TO.has(page.label))) return reject(refusalText(cmd));
    if (!isOwn && !Object.prototype.hasOwnProperty.call(ANSWERED_OPERATIONS, cmd)) return reject(notSupportedText(cmd));
    const failure = failures.get(cmd);
    if (failure) {
      if (--failure.remaining <= 0) failures.delete(cmd);
      return reject(failure.error);
    }
    try {
      // The arguments first, as the native shell checks them before any handler runs.
      if (!isOwn) checkArguments(cmd, ANSWERED_OPERATIONS[cmd], args, references, argumentContext);
      if (!Object.prototype.hasOwnProperty.call(operations, cmd)) return reject(notAnsweredHereText(cmd));
      const value = operations[cmd](page, cmd, args);
      return JSON.stringify({ ok: true, value: value === undefined ? null : value });
    } catch (error) {
      if (error instanceof ShellRejection) return reject(error.text);
      throw error;
    }
  };

  const receive = (page: Page, message: string, resolve: (reply: string) => void) => {
    let cmd = "";
    let args: Args = {};
    try {
      const parsed: unknown = JSON.parse(message);
      if (isRecord(parsed) && typeof parsed.cmd === "string") {
        cmd = parsed.cmd;
        args = isRecord(parsed.args) ? parsed.args : {};
      }
    } catch {
      // An unreadable message names no command; it is answered as one that does not exist.
    }
    shell.calls.push({ window: page.label, cmd, args: copyJson(args) });
    const held = paused.get(cmd);
    if (held) {
      held.push({ page, cmd, args, resolve });
      return;
    }
    resolve(answer(page, cmd, args));
  };

  const pageOf = (label: string): Page => {
    let page = pages.get(label);
    if (!page) {
      windowState(label);
      const created: Page = {
        label,
        handler: null,
        listening: new Set(),
        transport: {
          label,
          post: (message) => new Promise<string>((resolve) => later(() => receive(created, message, resolve))),
          setEventHandler: (handler) => {
            created.handler = handler;
          },
        },
      };
      pages.set(label, created);
      page = created;
    }
    return page;
  };

  let stdout = "";
  let oauthStarts = 0;

  const shell: MemoryShell = {
    labels,
    transport: (label) => pageOf(label).transport,
    window: windowState,
    monitors: [defaultMonitor()],
    moveWindow: (label, x, y) => moved(windowState(label), x, y),
    emit: (event, payload, target) => {
      if (target === undefined) broadcast(event, payload);
      else deliver(target, event, payload);
    },
    listening: (label) => [...(pages.get(label)?.listening ?? [])],
    reload: (label) => {
      pageOf(label).listening.clear();
      // A new document takes the pointer everywhere until it gives its region.
      const state = windows.get(label);
      if (state) state.inputRegion = null;
    },

    files,
    readFile: (name) => files[name],
    storeContent: (name) => {
      const file = openFiles.get(name);
      return file ? copyJson(Object.fromEntries(file.content)) : undefined;
    },
    saveAll: () => {
      for (const file of openFiles.values()) writeFile(file);
    },

    logs: [],
    get stdout() {
      return stdout;
    },
    notifications: [],
    notificationPermission: {
      granted: options.notificationPermission?.granted ?? true,
      answer: options.notificationPermission?.answer ?? "granted",
    },
    openedUrls: [],
    oauth: { ...(options.oauth ?? { port: 41217, state: "memory-oauth-state" }) },
    get oauthStarts() {
      return oauthStarts;
    },
    calls: [],

    fail: (cmd, error, times = Infinity) => {
      if (error === null) failures.delete(cmd);
      else failures.set(cmd, { error, remaining: times });
    },
    pause: (cmd) => {
      const held: HeldCall[] = paused.get(cmd) ?? [];
      paused.set(cmd, held);
      return {
        get pending() {
          return held.length;
        },
        release: () => {
          if (paused.get(cmd) === held) paused.delete(cmd);
          for (const call of held.splice(0)) {
            later(() => call.resolve(answer(call.page, call.cmd, call.args)));
          }
        },
      };
    },
    flush: async () => {
      // Waits for a run of quiet microtask turns: long enough for the page's own continuations
      // between two calls, and free of timers so that fake timers do not stop it.
      let seen = activity;
      let quiet = 0;
      while (quiet < 40) {
        await Promise.resolve();
        if (activity !== seen) {
          seen = activity;
          quiet = 0;
        } else {
          quiet++;
        }
      }
    },
  };
  return shell;
}
