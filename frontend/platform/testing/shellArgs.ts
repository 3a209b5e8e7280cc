// The shell's argument readers, as the memory shell needs them: the same texts as the native side
// (docs/bridge.md, "Argument errors").
import { WINDOW_COORDINATE_RANGE, WINDOW_EXTENT_RANGE } from "./operationCatalogue.generated";

import { MAX_RECTANGLE_COORDINATE, MAX_RECTANGLES, RECTANGLE_FIELDS } from "./operationCatalogue.generated";

export class ShellRejection {
  constructor(readonly text: string) {}
}

export type Args = Record<string, unknown>;

/** How the JSON reader names a value it did not expect. */
export function describeValue(value: unknown): string {
  if (value === null) return "null";
  if (typeof value === "boolean") return `boolean \`${value}\``;
  if (typeof value === "number") {
    if (Number.isInteger(value)) return `integer \`${value}\``;
    return `floating point \`${value}\``;
  }
  if (typeof value === "string") return `string ${JSON.stringify(value)}`;
  if (Array.isArray(value)) return "sequence";
  return "map";
}

function argError(cmd: string, key: string, reason: string): ShellRejection {
  return new ShellRejection(`invalid args \`${key}\` for command \`${cmd}\`: ${reason}`);
}

function typeError(cmd: string, key: string, value: unknown, expected: string): ShellRejection {
  return argError(cmd, key, `invalid type: ${describeValue(value)}, expected ${expected}`);
}

function present(cmd: string, args: Args, key: string): unknown {
  if (!Object.prototype.hasOwnProperty.call(args, key)) {
    throw argError(cmd, key, `command ${cmd} missing required key ${key}`);
  }
  return args[key];
}

/** Any JSON value, null included, under a key that must be there. */
export function anyArg(cmd: string, args: Args, key: string): unknown {
  return present(cmd, args, key);
}

export function stringArg(cmd: string, args: Args, key: string): string {
  const value = present(cmd, args, key);
  if (typeof value !== "string") throw typeError(cmd, key, value, "a string");
  return value;
}

/** An optional string: absent and null both mean "not given". */
export function optionalStringArg(cmd: string, args: Args, key: string): string | undefined {
  const value = args[key];
  if (value === undefined || value === null) return undefined;
  if (typeof value !== "string") throw typeError(cmd, key, value, "a string");
  return value;
}

export function booleanArg(cmd: string, args: Args, key: string): boolean {
  const value = present(cmd, args, key);
  if (typeof value !== "boolean") throw typeError(cmd, key, value, "a boolean");
  return value;
}

const INTEGER_RANGES = {
  i32: [-2147483648, 2147483647],
  u32: [0, 4294967295],
} as const;

export function integerArg(cmd: string, args: Args, key: string, kind: keyof typeof INTEGER_RANGES): number {
  const value = present(cmd, args, key);
  if (typeof value !== "number" || !Number.isInteger(value)) throw typeError(cmd, key, value, kind);
  const [low, high] = INTEGER_RANGES[kind];
  if (value < low || value > high) {
    throw argError(cmd, key, `invalid value: ${describeValue(value)}, expected ${kind}`);
  }
  return value;
}

/** A rectangle's field: an integer from 0 to the largest coordinate, read as a u32. */
function rectangleField(cmd: string, entry: Args, key: string): void {
  const value = present(cmd, entry, key);
  if (typeof value !== "number" || !Number.isInteger(value)) throw typeError(cmd, key, value, "u32");
  if (value < 0 || value > MAX_RECTANGLE_COORDINATE) {
    const reason = `invalid value: ${describeValue(value)}, expected an integer from 0 to ${MAX_RECTANGLE_COORDINATE}`;
    throw argError(cmd, key, reason);
  }
}

function checkRectangles(cmd: string, args: Args, key: string): void {
  const list = present(cmd, args, key);
  if (!Array.isArray(list)) throw typeError(cmd, key, list, "a sequence");
  if (list.length > MAX_RECTANGLES) {
    throw argError(cmd, key, `invalid length ${list.length}, expected at most ${MAX_RECTANGLES} rectangles`);
  }
  for (const entry of list as unknown[]) {
    if (typeof entry !== "object" || entry === null || Array.isArray(entry)) throw typeError(cmd, key, entry, "a map");
    for (const field of RECTANGLE_FIELDS) rectangleField(cmd, entry as Args, field);
  }
}

/**
 * The window geometry kinds: a width or height in logical pixels, and a place in physical pixels, each
 * within what a monitor can show (the native catalogue's bounds). A value of another type is named
 * by the whole type the range lies in, as the native reader names it.
 */
const BOUNDED_RANGES = {
  extent: { range: WINDOW_EXTENT_RANGE, type: "u32" },
  coordinate: { range: WINDOW_COORDINATE_RANGE, type: "i32" },
} as const;

function boundedArg(cmd: string, args: Args, key: string, kind: keyof typeof BOUNDED_RANGES): number {
  const value = present(cmd, args, key);
  const { range, type } = BOUNDED_RANGES[kind];
  if (typeof value !== "number" || !Number.isInteger(value)) throw typeError(cmd, key, value, type);
  const [low, high] = range;
  if (value < low || value > high) {
    throw argError(cmd, key, `invalid value: ${describeValue(value)}, expected an integer from ${low} to ${high}`);
  }
  return value;
}

/** What the names and ids in a call's arguments refer to. */
export interface CallReferences {
  /** A window, or its web view. */
  hasWindow(label: string): boolean;
  /** An open store file; the store files are the only resources. */
  hasStoreFile(rid: number): boolean;
}

/** One argument of the catalogue: "NAME:KIND" (required) or "NAME?:KIND" (may be absent or null). */
function parseRule(rule: string): { name: string; kind: string; required: boolean } {
  const colon = rule.indexOf(":");
  const name = rule.slice(0, colon);
  const kind = rule.slice(colon + 1);
  return name.endsWith("?") ? { name: name.slice(0, -1), kind, required: false } : { name, kind, required: true };
}

function checkArgument(
  cmd: string,
  args: Args,
  rule: { name: string; kind: string; required: boolean },
  refs: CallReferences,
  context: { folderNames: readonly string[]; notificationFields: readonly string[] },
): void {
  const { name: key, kind } = rule;
  if (!rule.required && (args[key] === undefined || args[key] === null)) return;
  switch (kind) {
    case "string":
      stringArg(cmd, args, key);
      return;
    case "boolean":
      booleanArg(cmd, args, key);
      return;
    case "i32":
    case "u32":
      integerArg(cmd, args, key, kind);
      return;
    case "extent":
    case "coordinate":
      boundedArg(cmd, args, key, kind);
      return;
    case "strings":
    case "i32s": {
      const list = present(cmd, args, key);
      if (!Array.isArray(list)) throw typeError(cmd, key, list, "a sequence");
      for (const item of list as unknown[]) {
        if (kind === "strings") stringArg(cmd, { [key]: item }, key);
        else integerArg(cmd, { [key]: item }, key, "i32");
      }
      return;
    }
    case "any":
      present(cmd, args, key);
      return;
    case "folder": {
      const name = stringArg(cmd, args, key);
      if (context.folderNames.includes(name)) return;
      const expected = context.folderNames.map((folder) => `\`${folder}\``).join(", ");
      throw argError(cmd, key, `unknown variant \`${name}\`, expected one of ${expected}`);
    }
    case "window":
    case "webview": {
      const label = stringArg(cmd, args, key);
      if (refs.hasWindow(label)) return;
      throw new ShellRejection(`${kind === "window" ? "no window" : "no web view"} labelled "${label}"`);
    }
    case "store_file":
    case "resource": {
      const rid = integerArg(cmd, args, key, "u32");
      if (refs.hasStoreFile(rid)) return;
      throw new ShellRejection(`${kind === "store_file" ? "no store file" : "no resource"} has rid ${rid}`);
    }
    case "rectangles":
      checkRectangles(cmd, args, key);
      return;
    case "notifications": {
      const list = present(cmd, args, key);
      if (!Array.isArray(list)) throw typeError(cmd, key, list, "a sequence");
      for (const entry of list as unknown[]) {
        const fields = typeof entry === "object" && entry !== null && !Array.isArray(entry) ? (entry as Args) : {};
        checkArguments(cmd, context.notificationFields, fields, refs, context);
      }
      return;
    }
    default:
      throw new Error(`the catalogue names an argument kind the memory shell does not know: ${kind}`);
  }
}

/**
 * Checks a call's arguments against the catalogue's list for its operation, in the list's order, as the
 * native shell does before it answers: the first argument that is missing, of another kind, or names
 * nothing that `refs` knows is thrown as the rejection.
 */
export function checkArguments(
  cmd: string,
  rules: readonly string[],
  args: Args,
  refs: CallReferences,
  context: { folderNames: readonly string[]; notificationFields: readonly string[] },
): void {
  for (const rule of rules) checkArgument(cmd, args, parseRule(rule), refs, context);
}
