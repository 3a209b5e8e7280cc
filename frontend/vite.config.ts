/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import tailwindcss from "@tailwindcss/vite";

// The shell serves the page from a table compiled into the program, so the build writes exactly one
// page, one script bundle and one style sheet under /assets/, with no inline script.
export default defineConfig({
  root: __dirname,
  base: "/",
  plugins: [tailwindcss()],
  define: {
    __TOVU_WEB_BASE_URL__: JSON.stringify(process.env.TOVU_WEB_BASE_URL ?? "http://127.0.0.1:18790"),
  },
  oxc: {
    jsx: { runtime: "automatic", importSource: "preact" },
  },
  build: {
    outDir: process.env.TOVU_FRONTEND_OUT ?? "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    modulePreload: false,
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    target: "safari16",
    rollupOptions: {
      output: { inlineDynamicImports: true, assetFileNames: "assets/index-[hash][extname]" },
    },
  },
  test: {
    environment: "happy-dom",
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", "dist/**", "**/*.page.test.ts"],
    // The first test of a file loads a fresh copy of the page's modules (about 1.5 s on an idle
    // machine); on a machine shared with other builds that alone can pass the default 5 s.
    testTimeout: 15_000,
  },
});
