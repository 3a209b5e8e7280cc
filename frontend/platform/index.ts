// The page's only way to the native shell. Front-end modules import from here and nowhere else in
// this folder; docs/bridge.md describes the bridge underneath.
import { createClient, type BridgeClient, type Unlisten } from "./client";
import { platformOn, type Platform } from "./platform";
import type { StoreFile } from "./store";
import { defaultTransport, type Transport } from "./transport";
import type { PlatformWindow } from "./window";

export type { Unlisten } from "./client";
export type { Platform } from "./platform";
export type { StoreChange, StoreFile } from "./store";
export type { EventEnvelope, EventHandler, Transport, TovuBridge } from "./transport";
export { BRIDGE_UNAVAILABLE } from "./transport";
export type { Monitor, PlatformWindow, Position, Size } from "./window";
export { createPlatform } from "./platform";
export {
  createMemoryShell,
  type MemoryShell,
  type MemoryShellOptions,
  type MemoryWindowState,
  type SentNotification,
} from "./memory";

let client: BridgeClient | null = null;

function current(): BridgeClient {
  if (!client) client = createClient(defaultTransport());
  return client;
}

const page: Platform = platformOn(current);

/**
 * Replaces this page's transport (tests: a memory shell's window). The registrations made over the
 * previous transport are dropped, as a page load drops them; a store handle opened before keeps
 * talking to the shell that opened it.
 */
export function setTransport(transport: Transport): void {
  client?.detach();
  client = createClient(transport);
}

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
