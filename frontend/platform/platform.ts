import { createClient, type BridgeClient, type Unlisten } from "./client";
import { openBridgeStore, type StoreFile } from "./store";
import type { Transport } from "./transport";
import { bridgeWindow, type PlatformWindow } from "./window";

/** Everything a page uses of the shell, over one transport. */
export interface Platform {
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten>;
  emit(event: string, payload?: unknown): Promise<void>;
  currentWindowLabel(): string;
  getCurrentWindow(): PlatformWindow;
  /** One per label, in the shell's order. */
  getAllWindows(): Promise<PlatformWindow[]>;
  openStore(path: string): Promise<StoreFile>;
  isPermissionGranted(): Promise<boolean>;
  /** "granted", or another answer for a refusal. */
  requestPermission(): Promise<string>;
  sendNotification(title: string, body: string): Promise<void>;
  openUrl(url: string): Promise<void>;
  /** Stops event delivery to this platform object. */
  detach(): void;
}

/**
 * Builds the page's API on a client. `client` is asked at every call, so that objects handed out
 * (windows) keep working after the page's transport was swapped; a store handle stays with the client
 * that opened it, since its handle number means something only to that shell.
 */
export function platformOn(client: () => BridgeClient): Platform {
  return {
    invoke: (cmd, args) => client().invoke(cmd, args),
    listen: (event, handler) => client().listen(event, handler),
    emit: (event, payload) => client().emit(event, payload),
    currentWindowLabel: () => client().label,
    getCurrentWindow: () => bridgeWindow(client().label, client),
    getAllWindows: async () => {
      const labels = await client().invoke<string[]>("window.get_all_windows");
      return labels.map((label) => bridgeWindow(label, client));
    },
    openStore: (path) => openBridgeStore(client(), path),
    isPermissionGranted: () => client().invoke<boolean>("notification.is_permission_granted"),
    requestPermission: () => client().invoke<string>("notification.request_permission"),
    sendNotification: async (title, body) => {
      await client().invoke("notification.notify", { title, body });
    },
    openUrl: async (url) => {
      await client().invoke("opener.open_url", { url });
    },
    detach: () => client().detach(),
  };
}

/** A page of its own over `transport`: tests use one per window to run two windows side by side. */
export function createPlatform(transport: Transport): Platform {
  const client = createClient(transport);
  return platformOn(() => client);
}
