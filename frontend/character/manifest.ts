// The character kit: the manifest that names the image files, the state vocabulary, and the tables
// that turn a state into a pose image and an optional effect image.

/** Root-relative folder of the character's files on the page's own origin. */
export const characterAssetBase = "/characters/tovu/v1";

/** What the character is doing; each state is drawn with one pose and at most one effect. */
export type CharacterState =
  | "idle"
  | "blink"
  | "hover"
  | "dragging"
  | "click_react"
  | "typing"
  | "focus"
  | "break"
  | "thinking"
  | "cheering"
  | "sleepy"
  | "reminder"
  | "error"
  | "ai_done"
  | "listening"
  | "talking";

/** Pose keys that `poseMap` can name. */
export type PoseKey =
  | "idle_default"
  | "idle_blink"
  | "greeting"
  | "happy"
  | "cheering"
  | "thinking"
  | "sleepy"
  | "surprised"
  | "sad"
  | "typing_react"
  | "break_reminder"
  | "click_react"
  | "alarm_alert";

export type EffectKey = "heart_effect" | "zzz_effect" | "sparkle_effect" | "alert_effect";

/** A manifest group: key -> path relative to `characterAssetBase`. JSON may carry null for an entry. */
export type AssetGroup = Readonly<Record<string, string | null>>;

/** The content of manifest.json. Only `assets` is read; its groups may be missing. */
export interface CharacterManifest {
  characterId: string;
  version: string;
  displayName: string;
  styleKeywords: readonly string[];
  negativeRules: readonly string[];
  assets: {
    concept?: AssetGroup;
    poses?: AssetGroup;
    effects?: AssetGroup;
    ui?: AssetGroup;
  };
}

// Tables without a prototype, so that a state such as "toString" finds nothing.
function table<T extends object>(entries: T): Readonly<T> {
  return Object.freeze(Object.assign(Object.create(null) as object, entries) as T);
}

export const poseMap: Readonly<Record<CharacterState, PoseKey>> = table({
  idle: "idle_default",
  blink: "idle_blink",
  hover: "greeting",
  dragging: "surprised",
  click_react: "click_react",
  typing: "typing_react",
  focus: "typing_react",
  break: "break_reminder",
  thinking: "thinking",
  cheering: "cheering",
  sleepy: "sleepy",
  reminder: "alarm_alert",
  error: "sad",
  ai_done: "cheering",
  listening: "greeting",
  talking: "happy",
});

export const effectMap: Readonly<Partial<Record<CharacterState, EffectKey>>> = table({
  hover: "heart_effect",
  click_react: "sparkle_effect",
  cheering: "sparkle_effect",
  sleepy: "zzz_effect",
  reminder: "alert_effect",
  ai_done: "sparkle_effect",
  talking: "heart_effect",
});

// The window's manifest, filled by the first successful load and kept for the page's life.
let heldManifest: CharacterManifest | undefined;

/**
 * The character manifest, fetched once per window. A failed request or a body that is not JSON rejects
 * and leaves nothing held, so the next call asks again. Calls made while a request is in flight each
 * make their own request.
 */
export async function loadManifest(): Promise<CharacterManifest> {
  if (heldManifest !== undefined) return heldManifest;
  const response = await fetch(characterAssetBase + "/manifest.json");
  const manifest = (await response.json()) as CharacterManifest;
  heldManifest = manifest;
  return manifest;
}

type GroupName = keyof CharacterManifest["assets"];

/** The entry of a group: undefined when absent or null (or when the manifest has no such group). */
function entry(manifest: CharacterManifest, group: GroupName, key: string): unknown {
  const entries: unknown = manifest?.assets?.[group];
  if (typeof entries !== "object" || entries === null || !Object.hasOwn(entries, key)) return undefined;
  return (entries as Record<string, unknown>)[key] ?? undefined;
}

function assetUrl(path: unknown): string {
  return typeof path === "string" && path !== "" ? characterAssetBase + "/" + path : "";
}

/**
 * Address of the pose image for a state: its own pose, else the idle pose, else the concept image.
 * An entry that is present (even an empty path) ends the search; "" when no image can be named.
 */
export function resolvePoseUrl(manifest: CharacterManifest, state: string): string {
  const key: PoseKey | undefined = Object.hasOwn(poseMap, state) ? poseMap[state as CharacterState] : undefined;
  let path = key === undefined ? undefined : entry(manifest, "poses", key);
  path ??= entry(manifest, "poses", "idle_default");
  path ??= entry(manifest, "concept", "master_reference");
  return assetUrl(path);
}

/** Address of an effect image by effect key, or null when the manifest has no path for it. */
export function resolveEffectUrl(manifest: CharacterManifest, key: string): string | null {
  return assetUrl(entry(manifest, "effects", key)) || null;
}
