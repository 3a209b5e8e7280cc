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

function parseBody(text: string): unknown {
  if (text === "") return {};
  try {
    return JSON.parse(text);
  } catch {
    return {};
  }
}

/** Sends one request to the web service and resolves with its parsed JSON answer. */
export async function apiRequest<T = unknown>(path: string, options: ApiRequestOptions = {}): Promise<T> {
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
    });
  } catch {
    throw new ServiceError(0, offlineMessage, null, {});
  }

  let text = "";
  try {
    text = await response.text();
  } catch {
    // The answer arrived but its body broke off: judged by its status alone.
  }
  const parsed = parseBody(text);

  if (response.status < 200 || response.status > 299) {
    const data = parsed ?? {};
    const message =
      isRecord(data) && typeof data.error === "string" ? data.error : `요청에 실패했어요. (${response.status})`;
    const code = isRecord(data) && typeof data.code === "string" ? data.code : null;
    throw new ServiceError(response.status, message, code, data);
  }
  return parsed as T;
}
