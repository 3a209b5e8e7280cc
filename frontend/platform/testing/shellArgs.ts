// The shell's argument readers, as the memory shell needs them: the same texts as the native side
// (docs/bridge.md, "Argument errors").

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
