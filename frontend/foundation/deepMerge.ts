/** A plain record: an object that is neither null nor a list. */
export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// Defined rather than assigned, so that a stored "__proto__" key stays a plain field.
function putField(target: Record<string, unknown>, key: string, value: unknown): void {
  Object.defineProperty(target, key, { value, enumerable: true, writable: true, configurable: true });
}

/**
 * Lays `over` on `base` and returns the result; neither argument is changed. Records merge field by
 * field at every depth; where `base` holds a scalar or a list, `over` replaces it; where `base` holds
 * a record, only a record changes it; null or undefined in `over` keeps `base`; fields found only in
 * `over` are added.
 */
export function deepMerge<T>(base: T, over: unknown): T {
  if (over === null || over === undefined) return base;
  if (!isRecord(base)) return over as T;
  const result: Record<string, unknown> = { ...base };
  if (!isRecord(over)) return result as T;
  for (const [key, value] of Object.entries(over)) {
    putField(result, key, Object.hasOwn(result, key) ? deepMerge(result[key], value) : value);
  }
  return result as T;
}
