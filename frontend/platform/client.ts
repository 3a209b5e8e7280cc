import type { EventEnvelope, Transport } from "./transport";

export type Unlisten = () => void;

/** Calls and events of one page over one transport. */
export interface BridgeClient {
  readonly label: string;
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten>;
  emit(event: string, payload?: unknown): Promise<void>;
  /** Stops event delivery and forgets every registration (the page going away). */
  detach(): void;
}

interface Registration {
  handler: (payload: unknown) => void;
}

interface EventEntry {
  registrations: Set<Registration>;
  /** Settles when the shell has answered this page's `event.listen` for the name. */
  ready: Promise<void>;
}

function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** Turns the reply text into the call's value, or throws the rejection text. */
function readOutcome(reply: string): unknown {
  let outcome: unknown;
  try {
    outcome = JSON.parse(reply);
  } catch {
    throw `malformed reply from the shell: ${reply}`;
  }
  if (!isRecord(outcome) || typeof outcome.ok !== "boolean") throw `malformed reply from the shell: ${reply}`;
  if (outcome.ok) return outcome.value === undefined ? null : outcome.value;
  throw typeof outcome.error === "string" ? outcome.error : JSON.stringify(outcome.error);
}

export function createClient(transport: Transport): BridgeClient {
  // One `event.listen` per name and page; local handlers share it.
  const entries = new Map<string, EventEntry>();
  let attached = true;

  const invoke = async <T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> => {
    let message: string;
    try {
      message = JSON.stringify({ cmd, args });
    } catch (error) {
      throw errorText(error);
    }
    let reply: string;
    try {
      reply = await transport.post(message);
    } catch (error) {
      throw errorText(error);
    }
    return readOutcome(reply) as T;
  };

  const dispatch = (envelope: EventEnvelope) => {
    if (!attached || !isRecord(envelope) || typeof envelope.event !== "string") return;
    const entry = entries.get(envelope.event);
    if (!entry) return;
    // A handler added or removed while this event runs does not change who receives it.
    for (const registration of [...entry.registrations]) {
      if (!entry.registrations.has(registration)) continue;
      try {
        registration.handler(envelope.payload);
      } catch (error) {
        console.error(`event handler for ${envelope.event} failed`, error);
      }
    }
  };

  const stopListening = (event: string, entry: EventEntry) => {
    if (entries.get(event) !== entry) return;
    entries.delete(event);
    if (attached) invoke("event.unlisten", { event }).catch(() => {});
  };

  const listen = async <T>(event: string, handler: (payload: T) => void): Promise<Unlisten> => {
    const registration: Registration = { handler: handler as (payload: unknown) => void };
    let entry = entries.get(event);
    if (!entry) {
      const created: EventEntry = { registrations: new Set(), ready: Promise.resolve() };
      created.ready = invoke("event.listen", { event }).then(
        () => {},
        (error: unknown) => {
          // The shell did not register this page: forget the name so a later listen asks again.
          if (entries.get(event) === created) entries.delete(event);
          throw error;
        },
      );
      entries.set(event, created);
      entry = created;
    }
    const current = entry;
    current.registrations.add(registration);
    try {
      await current.ready;
    } catch (error) {
      current.registrations.delete(registration);
      throw errorText(error);
    }
    let active = true;
    return () => {
      if (!active) return;
      active = false;
      current.registrations.delete(registration);
      if (current.registrations.size === 0) stopListening(event, current);
    };
  };

  const emit = async (event: string, payload?: unknown): Promise<void> => {
    await invoke("event.emit", payload === undefined ? { event } : { event, payload });
  };

  transport.setEventHandler(dispatch);

  return {
    label: transport.label,
    invoke,
    listen,
    emit,
    detach: () => {
      attached = false;
      entries.clear();
      transport.setEventHandler(null);
    },
  };
}
