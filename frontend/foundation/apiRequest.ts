import { isRecord } from "./deepMerge";
import { serviceConfig } from "./serviceConfig";

export const offlineMessage = "인터넷 연결을 확인해 주세요.";

/** A failed request; `message` is the text to show the user. */
export class ServiceError extends Error {
  /** The answer's HTTP status; 0 when no answer arrived. */
  readonly status: number;
  /** The service's machine-readable code, such as "NO_CREDITS"; null when the answer had none. */
  readonly code: string | null;
  /** The parsed answer body; an empty record when there was no usable body. */
  readonly data: unknown;

  constructor(status: number, message: string, code: string | null, data: unknown) {
    super(message);
    this.name = "ServiceError";
    this.status = status;
    this.code = code;
    this.data = data;
  }
}

export interface ApiRequestOptions {
  method?: string;
  /** Sent as JSON; any value but undefined counts as a body, null included. */
  body?: unknown;
  /** The session's bearer token; an empty one sends no Authorization header. */
  token?: string;
}

/** The most of an answer's body the client reads, in bytes; a longer answer is a failure. */
export const answerBodyLimit = 1024 * 1024;
/** How long a request may take, answer body included, before it counts as a lost connection. */
export const requestTimeLimitMs = 60_000;

const offline = () => new ServiceError(0, offlineMessage, null, {});
/** The client's own line for an answer it could not use. */
const failedLine = (status: number) => `요청에 실패했어요. (${status})`;

function parseBody(text: string): unknown {
  if (text === "") return {};
  try {
    return JSON.parse(text);
  } catch {
    return {};
  }
}

/**
 * The answer's body as text, or null when it is longer than `answerBodyLimit`: then the reading
 * stops there and the rest is never fetched.
 */
async function readBody(response: Response): Promise<string | null> {
  const declared = Number(response.headers.get("Content-Length"));
  const body = response.body;
  if (declared > answerBodyLimit) {
    body?.cancel().catch(() => {});
    return null;
  }
  if (!body) return "";
  const reader = body.getReader();
  const chunks: Uint8Array[] = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.byteLength;
    if (size > answerBodyLimit) {
      reader.cancel().catch(() => {});
      return null;
    }
    chunks.push(value);
  }
  const whole = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    whole.set(chunk, at);
    at += chunk.byteLength;
  }
  return new TextDecoder().decode(whole);
}

async function exchange<T>(path: string, options: ApiRequestOptions, controller: AbortController): Promise<T> {
  const { body, token } = options;
  const hasBody = body !== undefined;
  const headers: Record<string, string> = {};
  if (hasBody) headers["Content-Type"] = "application/json";
  if (typeof token === "string" && token !== "") headers["Authorization"] = `Bearer ${token}`;

  let response: Response;
  try {
    response = await fetch(serviceConfig.webBaseUrl + path, {
      method: options.method ?? (hasBody ? "POST" : "GET"),
      headers,
      body: hasBody ? JSON.stringify(body) : undefined,
      signal: controller.signal,
    });
  } catch {
    throw offline();
  }

  let text: string | null = "";
  try {
    text = await readBody(response);
  } catch {
    // The answer arrived but its body broke off: judged by its status alone.
  }
  if (text === null) {
    // Cancelling the body alone may leave the engine fetching the rest: the request ends here.
    controller.abort();
    throw new ServiceError(response.status, failedLine(response.status), null, {});
  }
  const parsed = parseBody(text);

  if (response.status < 200 || response.status > 299) {
    const data = parsed ?? {};
    const message = isRecord(data) && typeof data.error === "string" ? data.error : failedLine(response.status);
    const code = isRecord(data) && typeof data.code === "string" ? data.code : null;
    throw new ServiceError(response.status, message, code, data);
  }
  return parsed as T;
}

/**
 * Sends one request to the web service and resolves with its parsed JSON answer. A request that has
 * not been answered whole within `requestTimeLimitMs` is given up and fails as a lost connection.
 */
export async function apiRequest<T = unknown>(path: string, options: ApiRequestOptions = {}): Promise<T> {
  const controller = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timedOut = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      controller.abort();
      reject(offline());
    }, requestTimeLimitMs);
  });
  try {
    return await Promise.race([exchange<T>(path, options, controller), timedOut]);
  } finally {
    clearTimeout(timer);
  }
}
