// @vitest-environment node
import { createServer, type IncomingHttpHeaders, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { answerBodyLimit, apiRequest, requestTimeLimitMs, ServiceError } from "./apiRequest";

// The client reads the base address at every call; the test points it at its own server.
const base = vi.hoisted(() => ({ url: "" }));
vi.mock("./serviceConfig", () => ({
  serviceConfig: {
    get webBaseUrl() {
      return base.url;
    },
  },
}));

interface Seen {
  method: string;
  url: string;
  headers: IncomingHttpHeaders;
  body: string;
}

interface Answer {
  status: number;
  body: string;
  contentType?: string;
}

let server: Server;
let seen: Seen[] = [];
let answer: Answer = { status: 200, body: "{}" };
/** When set, answers in place of `answer` (a service that answers in its own way). */
let serve: ((response: ServerResponse) => void) | null = null;

beforeAll(async () => {
  server = createServer((request, response) => {
    const chunks: Buffer[] = [];
    request.on("data", (chunk: Buffer) => chunks.push(chunk));
    request.on("end", () => {
      seen.push({
        method: request.method ?? "",
        url: request.url ?? "",
        headers: request.headers,
        body: Buffer.concat(chunks).toString("utf8"),
      });
      if (serve) return serve(response);
      response.writeHead(answer.status, { "Content-Type": answer.contentType ?? "application/json" });
      response.end(answer.body);
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  base.url = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(() => {
  server.closeAllConnections();
  return new Promise<void>((resolve) => server.close(() => resolve()));
});

beforeEach(() => {
  seen = [];
  answer = { status: 200, body: "{}" };
  serve = null;
});

async function failure(request: Promise<unknown>): Promise<ServiceError> {
  const error = await request.then(
    () => {
      throw new Error("the request succeeded");
    },
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(ServiceError);
  return error as ServiceError;
}

describe("apiRequest answers", () => {
  it.each<[string, Answer, unknown]>([
    ["a JSON record", { status: 200, body: '{"credits":3}' }, { credits: 3 }],
    ["an empty body", { status: 200, body: "" }, {}],
    ["a body that is not JSON", { status: 200, body: "<html></html>", contentType: "text/html" }, {}],
    ["a JSON list, passed on", { status: 200, body: "[1,2]" }, [1, 2]],
    ["JSON null, passed on", { status: 200, body: "null" }, null],
    ["a 204 with no body", { status: 204, body: "" }, {}],
  ])("a 2xx with %s resolves with the parsed body", async (_name, given, expected) => {
    answer = given;
    await expect(apiRequest("/api/account/me")).resolves.toEqual(expected);
  });

  it.each<[string, Answer, { status: number; message: string; code: string | null; data: unknown }]>([
    [
      "a 500 with an error text and no code",
      { status: 500, body: '{"error":"서버 오류"}' },
      { status: 500, message: "서버 오류", code: null, data: { error: "서버 오류" } },
    ],
    [
      "a 402 with error, code and credits",
      { status: 402, body: '{"error":"크레딧 부족","code":"NO_CREDITS","credits":0}' },
      {
        status: 402,
        message: "크레딧 부족",
        code: "NO_CREDITS",
        data: { error: "크레딧 부족", code: "NO_CREDITS", credits: 0 },
      },
    ],
    [
      "a 404 with an HTML body",
      { status: 404, body: "<h1>Not Found</h1>", contentType: "text/html" },
      { status: 404, message: "요청에 실패했어요. (404)", code: null, data: {} },
    ],
    [
      "a 400 with JSON null",
      { status: 400, body: "null" },
      { status: 400, message: "요청에 실패했어요. (400)", code: null, data: {} },
    ],
    [
      "a 401 whose error and code are not texts",
      { status: 401, body: '{"error":{"text":"x"},"code":7}' },
      { status: 401, message: "요청에 실패했어요. (401)", code: null, data: { error: { text: "x" }, code: 7 } },
    ],
    [
      "a 503 with a JSON list",
      { status: 503, body: '["busy"]' },
      { status: 503, message: "요청에 실패했어요. (503)", code: null, data: ["busy"] },
    ],
    [
      "a 302 without a location",
      { status: 302, body: "" },
      { status: 302, message: "요청에 실패했어요. (302)", code: null, data: {} },
    ],
  ])("%s rejects with a ServiceError", async (_name, given, expected) => {
    answer = given;
    const error = await failure(apiRequest("/api/chat", { body: {} }));
    expect({ status: error.status, message: error.message, code: error.code, data: error.data }).toEqual(expected);
  });

  it("gives status 0 and the connection message when nothing answers", async () => {
    const closed = createServer();
    await new Promise<void>((resolve) => closed.listen(0, "127.0.0.1", resolve));
    const port = (closed.address() as AddressInfo).port;
    await new Promise<void>((resolve) => closed.close(() => resolve()));
    const saved = base.url;
    base.url = `http://127.0.0.1:${port}`;
    try {
      const error = await failure(apiRequest("/api/account/me", { token: "t" }));
      expect({ status: error.status, message: error.message, code: error.code, data: error.data }).toEqual({
        status: 0,
        message: "인터넷 연결을 확인해 주세요.",
        code: null,
        data: {},
      });
      expect(error.name).toBe("ServiceError");
    } finally {
      base.url = saved;
    }
  });
});

describe("apiRequest requests", () => {
  it.each<[string, Parameters<typeof apiRequest>[1], string, string | undefined]>([
    ["no options: GET without a body", undefined, "GET", undefined],
    ["a body: POST with its JSON", { body: { system: "s", messages: [] } }, "POST", '{"system":"s","messages":[]}'],
    ["a null body counts as a body", { body: null }, "POST", "null"],
    ["an explicit method wins over a body", { method: "PUT", body: { a: 1 } }, "PUT", '{"a":1}'],
    ["an explicit method without a body", { method: "DELETE" }, "DELETE", undefined],
  ])("%s", async (_name, options, method, body) => {
    await apiRequest("/api/chat?x=1", options);
    const [request] = seen;
    expect(request!.method).toBe(method);
    expect(request!.url).toBe("/api/chat?x=1");
    if (body === undefined) {
      expect(request!.body).toBe("");
      expect(request!.headers["content-type"]).toBeUndefined();
    } else {
      expect(request!.body).toBe(body);
      expect(request!.headers["content-type"]).toBe("application/json");
    }
  });

  it.each<[string, string | undefined, string | undefined]>([
    ["a token sends a bearer header", "tok-123", "Bearer tok-123"],
    ["an empty token sends none", "", undefined],
    ["no token sends none", undefined, undefined],
  ])("%s", async (_name, token, expected) => {
    await apiRequest("/api/account/me", token === undefined ? {} : { token });
    expect(seen[0]!.headers.authorization).toBe(expected);
  });
});

describe("apiRequest bounds", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  /** Streams `total` bytes of a JSON text in 64 KiB pieces; resolves with how many were written when it ended. */
  function streamed(status: number, total: number, declare: boolean) {
    let written = 0;
    const ended = new Promise<number>((resolve) => {
      serve = (response) => {
        response.writeHead(status, {
          "Content-Type": "application/json",
          ...(declare ? { "Content-Length": total } : {}),
        });
        response.on("close", () => resolve(written));
        const piece = Buffer.alloc(64 * 1024, "a");
        const more = () => {
          while (written < total && !response.destroyed) {
            const size = Math.min(piece.length, total - written);
            written += size;
            if (!response.write(piece.subarray(0, size))) return void response.once("drain", more);
          }
          if (written >= total) response.end();
        };
        // The body is a JSON text: a string of "a"s.
        written += 1;
        response.write('"');
        more();
      };
    });
    return ended;
  }

  it.each([
    ["a 2xx, declared", 200, true],
    ["a 2xx, sent in chunks", 200, false],
    ["an error status, sent in chunks", 500, false],
  ])(
    "an answer longer than 1 MiB (%s) fails with the client's own line, read no further",
    async (_n, status, declare) => {
      const total = 16 * 1024 * 1024;
      const ended = streamed(status, total, declare);
      const error = await failure(apiRequest("/api/chat", { body: {} }));
      expect({ status: error.status, message: error.message, code: error.code, data: error.data }).toEqual({
        status,
        message: `요청에 실패했어요. (${status})`,
        code: null,
        data: {},
      });
      // The client let go: the server could not write the whole 16 MiB.
      expect(await ended).toBeLessThan(total);
    },
  );

  it("an answer of exactly 1 MiB is read whole", async () => {
    const reply = "가".repeat((answerBodyLimit - 40) / 3);
    const text = JSON.stringify({ reply, credits: 1 });
    answer = { status: 200, body: text + " ".repeat(answerBodyLimit - Buffer.byteLength(text)) };
    expect(Buffer.byteLength(answer.body)).toBe(answerBodyLimit);
    await expect(apiRequest("/api/chat", { body: {} })).resolves.toEqual({ reply, credits: 1 });
  });

  it.each([
    ["no answer at all", (_response: ServerResponse) => {}],
    [
      "a body that never ends",
      (response: ServerResponse) => {
        response.writeHead(200, { "Content-Type": "application/json" });
        response.write('{"reply":"');
      },
    ],
  ])("a request given %s fails after 60 s as a lost connection", async (_name, hang) => {
    let reached = () => {};
    const arrived = new Promise<void>((resolve) => (reached = resolve));
    let closed = () => {};
    const letGo = new Promise<void>((resolve) => (closed = resolve));
    serve = (response) => {
      response.on("close", closed);
      hang(response);
      reached();
    };
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const outcome = apiRequest("/api/chat", { body: {} }).then(
      () => "resolved",
      (e: unknown) => e,
    );
    await arrived;
    await vi.advanceTimersByTimeAsync(requestTimeLimitMs - 1);
    const early = await Promise.race([outcome, new Promise((r) => globalThis.setImmediate(() => r("pending")))]);
    expect(early).toBe("pending");
    await vi.advanceTimersByTimeAsync(1);
    const error = (await outcome) as ServiceError;
    expect(error).toBeInstanceOf(ServiceError);
    expect({ status: error.status, message: error.message }).toEqual({
      status: 0,
      message: "인터넷 연결을 확인해 주세요.",
    });
    // The connection itself is given up too.
    await letGo;
  });
});
