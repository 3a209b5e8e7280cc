// The front end's lint: typescript-eslint's recommended rules, and the import rule that keeps the
// modules apart. Run with `npm run lint` (ctest: frontend_lint).
import { readdirSync } from "node:fs";
import js from "@eslint/js";
import tseslint from "typescript-eslint";

// Every top-level folder is a module; another module is reached only through its index.ts.
const modules = readdirSync(import.meta.dirname, { withFileTypes: true })
  .filter((entry) => entry.isDirectory() && !["node_modules", "dist"].includes(entry.name))
  .map((entry) => entry.name)
  .join("|");

const throughIndex = "Import another module only through its index.ts (its folder), not a file inside it.";
const deepImport = `^(\\.\\./)+(${modules})/(?!index$)`;
// Tests may also take the in-memory shell and their page helpers from platform/testing.
const deepImportInTests = `^(\\.\\./)+(?!platform/testing$)(${modules})/(?!index$)`;

/** The import rule, for static imports, re-exports and `import()` alike. */
function importRule(pattern) {
  return {
    "no-restricted-imports": ["error", { patterns: [{ regex: pattern, message: throughIndex }] }],
    "no-restricted-syntax": [
      "error",
      { selector: `ImportExpression[source.value=/${pattern.replaceAll("/", "\\/")}/]`, message: throughIndex },
    ],
  };
}

const testFiles = [
  "**/*.test.ts",
  "**/*.test.tsx",
  "**/testSupport.ts",
  "**/pageHarness.tsx",
  "**/pageServer.ts",
  "platform/testing/**",
];

export default tseslint.config(
  { ignores: ["node_modules/**", "dist/**"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.ts", "**/*.tsx"],
    rules: {
      ...importRule(deepImport),
      // A leading underscore marks a name that is there on purpose and unused.
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_", destructuredArrayIgnorePattern: "^_" },
      ],
    },
  },
  {
    files: testFiles,
    rules: {
      ...importRule(deepImportInTests),
      // Tests reach into values that no module boundary types.
      "@typescript-eslint/no-explicit-any": "off",
    },
  },
);
