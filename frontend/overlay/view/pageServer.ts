// Global set-up of the browser tests: builds the view harness with the app's own Vite config (so
// the style sheet is the one the shell serves) and serves it on 127.0.0.1 with two fixture images
// and, when it has been built, the character kit.
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import type { TestProject } from "vitest/node";
import { build } from "vite";

declare module "vitest" {
  export interface ProvidedContext {
    harnessUrl: string;
    settingsHarnessUrl: string;
  }
}

const frontendDir = fileURLToPath(new URL("../..", import.meta.url)).replace(/\/$/, "");
const kitDir = resolve(frontendDir, "../build/kit/characters/tovu/v1");

/** A pose of the kit's proportions (2:3) and a square effect, drawn flat so sizes are easy to read. */
export const fixtures: Record<string, string> = {
  "pose.svg":
    '<svg xmlns="http://www.w3.org/2000/svg" width="1024" height="1536" viewBox="0 0 1024 1536">' +
    '<rect x="112" y="96" width="800" height="1440" rx="320" fill="#dce7f3"/></svg>',
  "effect.svg":
    '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">' +
    '<circle cx="128" cy="128" r="120" fill="#f43f5e"/></svg>',
};

const types: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".woff2": "font/woff2",
};

/** A file under `base`, or none when the path would leave it. */
function inside(base: string, path: string): string | null {
  const full = normalize(join(base, path));
  return full.startsWith(base + "/") ? full : null;
}

let server: Server | undefined;
let outDir: string | undefined;

export async function setup(project: TestProject) {
  outDir = await mkdtemp(join(tmpdir(), "tovu-view-"));
  await build({
    configFile: resolve(frontendDir, "vite.config.ts"),
    root: frontendDir,
    logLevel: "warn",
    build: {
      outDir,
      emptyOutDir: true,
      rollupOptions: {
        input: [
          resolve(frontendDir, "overlay/view/pageHarness.html"),
          resolve(frontendDir, "settings/pageHarness.html"),
        ],
        // One bundle per page: two pages cannot share one inlined bundle.
        output: { inlineDynamicImports: false },
      },
    },
  });
  const out = outDir;
  server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? "/", "http://127.0.0.1").pathname);
    void (async () => {
      try {
        if (path.startsWith("/fixture/") && fixtures[path.slice(9)]) {
          response.writeHead(200, { "content-type": types[".svg"] });
          response.end(fixtures[path.slice(9)]);
          return;
        }
        const file = path.startsWith("/kit/") ? inside(kitDir, path.slice(5)) : inside(out, path);
        if (!file) throw new Error("outside");
        const body = await readFile(file);
        response.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" });
        response.end(body);
      } catch {
        response.writeHead(404);
        response.end();
      }
    })();
  });
  await new Promise<void>((done) => server!.listen(0, "127.0.0.1", done));
  const address = server.address();
  if (!address || typeof address === "string") throw new Error("harness server has no port");
  project.provide("harnessUrl", `http://127.0.0.1:${address.port}/overlay/view/pageHarness.html`);
  project.provide("settingsHarnessUrl", `http://127.0.0.1:${address.port}/settings/pageHarness.html`);
}

export async function teardown() {
  await new Promise<void>((done) => (server ? server.close(() => done()) : done()));
  if (outDir) await rm(outDir, { recursive: true, force: true });
}
