import type { BridgeClient, Unlisten } from "./client";

export interface Position {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface Rect {
  position: Position;
  size: Size;
}

/** A part of a window that takes the pointer: logical pixels from the window's top-left corner. */
export interface InputRectangle {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface Monitor {
  name: string | null;
  position: Position;
  size: Size;
  scaleFactor: number;
  /** What the desktop leaves to windows (without panels and docks), physical pixels; absent when unknown. */
  workArea?: Rect;
}

/** A window of the shell, named by its label; every operation is one bridge call. */
export interface PlatformWindow {
  readonly label: string;
  show(): Promise<void>;
  hide(): Promise<void>;
  setFocus(): Promise<void>;
  isVisible(): Promise<boolean>;
  /** Outer top-left corner, physical pixels. */
  setPosition(x: number, y: number): Promise<void>;
  /** Logical pixels. */
  setSize(width: number, height: number): Promise<void>;
  setResizable(value: boolean): Promise<void>;
  setAlwaysOnTop(value: boolean): Promise<void>;
  setIgnoreCursorEvents(value: boolean): Promise<void>;
  /**
   * Where the window takes the pointer: the pointer passes to what lies beneath everywhere else. Null
   * gives the whole window back. Ignoring the cursor wins over it.
   */
  setInputRegion(rects: InputRectangle[] | null): Promise<void>;
  startDragging(): Promise<void>;
  outerPosition(): Promise<Position>;
  scaleFactor(): Promise<number>;
  currentMonitor(): Promise<Monitor | null>;
  /** Every monitor of the desktop. */
  availableMonitors(): Promise<Monitor[]>;
  /** Every move of this window, with its new outer top-left in physical pixels. */
  onMoved(handler: (position: Position) => void): Promise<Unlisten>;
}

export const WINDOW_MOVED_EVENT = "window-moved";

export function movedOnlyForCurrentWindow(label: string): string {
  return `window ${label} is not this page's window: only its own moves reach a page`;
}

/** `client` is resolved at every call, so a window handle follows the page's current transport. */
export function bridgeWindow(label: string, client: () => BridgeClient): PlatformWindow {
  const call = async (operation: string, extra: Record<string, unknown> = {}): Promise<void> => {
    await client().invoke(`window.${operation}`, { label, ...extra });
  };
  const query = <T>(operation: string): Promise<T> => client().invoke<T>(`window.${operation}`, { label });

  return {
    label,
    show: () => call("show"),
    hide: () => call("hide"),
    setFocus: () => call("set_focus"),
    isVisible: () => query<boolean>("is_visible"),
    setPosition: (x, y) => call("set_position", { x, y }),
    setSize: (width, height) => call("set_size", { width, height }),
    setResizable: (value) => call("set_resizable", { value }),
    setAlwaysOnTop: (value) => call("set_always_on_top", { value }),
    setIgnoreCursorEvents: (value) => call("set_ignore_cursor_events", { value }),
    setInputRegion: (rects) => call("set_input_region", { rects }),
    startDragging: () => call("start_dragging"),
    outerPosition: () => query<Position>("outer_position"),
    scaleFactor: () => query<number>("scale_factor"),
    currentMonitor: () => query<Monitor | null>("current_monitor"),
    availableMonitors: () => query<Monitor[]>("available_monitors"),
    onMoved: async (handler) => {
      const current = client();
      // The shell sends "window-moved" only to the window that moved, without naming it.
      if (current.label !== label) throw movedOnlyForCurrentWindow(label);
      return current.listen<Position>(WINDOW_MOVED_EVENT, (position) => handler(position));
    },
  };
}
