// This page's connection to the shell: one client over the page's transport, made on first use.
import { createClient, type BridgeClient } from "./client";
import { platformOn, type Platform } from "./platform";
import { defaultTransport, type Transport } from "./transport";

let client: BridgeClient | null = null;

function current(): BridgeClient {
  if (!client) client = createClient(defaultTransport());
  return client;
}

/** The page's platform API; every call goes to the page's current transport. */
export const page: Platform = platformOn(current);

/**
 * Replaces this page's transport (tests: a memory shell's window). The registrations made over the
 * previous transport are dropped, as a page load drops them; a store handle opened before keeps
 * talking to the shell that opened it.
 */
export function setTransport(transport: Transport): void {
  client?.detach();
  client = createClient(transport);
}
