// Browser tests of the page (headless chromium through playwright-core): layout fixed in pixels.
// Run with `npm run test:page`; the ordinary `vitest run` leaves these files out.
import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

export default defineConfig({
  root: fileURLToPath(new URL(".", import.meta.url)),
  oxc: {
    jsx: { runtime: "automatic", importSource: "preact" },
  },
  test: {
    environment: "node",
    include: ["**/*.page.test.ts"],
    exclude: ["node_modules/**", "dist/**"],
    globalSetup: ["overlay/view/pageServer.ts"],
    testTimeout: 30_000,
    hookTimeout: 120_000,
  },
});
