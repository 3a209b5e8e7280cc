// The page's only way to the native shell. Front-end modules import from here and nowhere else in
// this folder (tests: `platform/testing` for the in-memory shell); docs/bridge.md describes the
// bridge underneath.
import type { Unlisten } from "./client";
import { page } from "./page";
import type { StoreFile } from "./store";
import type { PlatformWindow } from "./window";

export type { Unlisten } from "./client";
export type { KeptCopy, StoreChange, StoreFile } from "./store";
export { BRIDGE_UNAVAILABLE } from "./transport";
export type { InputRectangle, Monitor, PlatformWindow, Position, Rect, Size } from "./window";
export { settingsWindowLabel } from "./windowLabels";

export function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  return page.invoke<T>(cmd, args);
}

export function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  return page.listen<T>(event, handler);
}

export function emit(event: string, payload?: unknown): Promise<void> {
  return page.emit(event, payload);
}

/** The label of this page's window: "main" or "settings"; "main" outside the shell. */
export function currentWindowLabel(): string {
  return page.currentWindowLabel();
}

export function getCurrentWindow(): PlatformWindow {
  return page.getCurrentWindow();
}

export function getAllWindows(): Promise<PlatformWindow[]> {
  return page.getAllWindows();
}

export function openStore(path: string): Promise<StoreFile> {
  return page.openStore(path);
}

export function isPermissionGranted(): Promise<boolean> {
  return page.isPermissionGranted();
}

export function requestPermission(): Promise<string> {
  return page.requestPermission();
}

export function sendNotification(title: string, body: string): Promise<void> {
  return page.sendNotification(title, body);
}

export function openUrl(url: string): Promise<void> {
  return page.openUrl(url);
}
