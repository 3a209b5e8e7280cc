import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  effectMap,
  resolveEffectUrl,
  resolvePoseUrl,
  type AssetGroup,
  type CharacterManifest,
  type CharacterState,
} from "./manifest";

const poses: AssetGroup = {
  idle_default: "poses/idle_default.png",
  idle_blink: "poses/idle_blink.png",
  greeting: "poses/greeting.png",
  happy: "poses/happy.png",
  cheering: "poses/cheering.png",
  thinking: "poses/thinking.png",
  sleepy: "poses/sleepy.png",
  surprised: "poses/surprised.png",
  sad: "poses/sad.png",
  typing_react: "poses/typing_react.png",
  break_reminder: "poses/break_reminder.png",
  click_react: "poses/click_react.png",
  // Keys no state looks up; pointed elsewhere here so that a lookup through them would show.
  ai_thinking: "poses/WRONG_ai_thinking.png",
  ai_done: "poses/WRONG_ai_done.png",
  reminder: "poses/WRONG_reminder.png",
  alarm_alert: "poses/alarm_alert.png",
};

const effects: AssetGroup = {
  heart_effect: "effects/heart_effect.png",
  zzz_effect: "effects/zzz_effect.png",
  sparkle_effect: "effects/sparkle_effect.png",
  alert_effect: "effects/alert_effect.png",
};

const concept: AssetGroup = { master_reference: "concept/master_reference.png" };

function kit(assets: CharacterManifest["assets"]): CharacterManifest {
  return {
    characterId: "tovu",
    version: "v1",
    displayName: "Tovu",
    styleKeywords: [],
    negativeRules: [],
    assets,
  };
}

const full = kit({ concept, poses, effects, ui: { app_icon: "ui/app_icon.png" } });

/** The effect image the overlay draws for a state: through `effectMap`, then the manifest. */
function effectFor(manifest: CharacterManifest, state: string): string | null {
  const key = effectMap[state as CharacterState];
  return key === undefined ? null : resolveEffectUrl(manifest, key);
}

const base = "/characters/tovu/v1";

describe("every state's pose and effect", () => {
  it.each<[CharacterState, string, string | null]>([
    ["idle", "poses/idle_default.png", null],
    ["blink", "poses/idle_blink.png", null],
    ["hover", "poses/greeting.png", "effects/heart_effect.png"],
    ["dragging", "poses/surprised.png", null],
    ["click_react", "poses/click_react.png", "effects/sparkle_effect.png"],
    ["typing", "poses/typing_react.png", null],
    ["focus", "poses/typing_react.png", null],
    ["break", "poses/break_reminder.png", null],
    ["thinking", "poses/thinking.png", null],
    ["cheering", "poses/cheering.png", "effects/sparkle_effect.png"],
    ["sleepy", "poses/sleepy.png", "effects/zzz_effect.png"],
    ["reminder", "poses/alarm_alert.png", "effects/alert_effect.png"],
    ["error", "poses/sad.png", null],
    ["ai_done", "poses/cheering.png", "effects/sparkle_effect.png"],
    ["listening", "poses/greeting.png", null],
    ["talking", "poses/happy.png", "effects/heart_effect.png"],
  ])("%s", (state, pose, effect) => {
    expect(resolvePoseUrl(full, state)).toBe(`${base}/${pose}`);
    expect(effectFor(full, state)).toBe(effect === null ? null : `${base}/${effect}`);
  });
});

describe("pose fallbacks", () => {
  const { sleepy: _sleepy, ...withoutSleepy } = poses;
  const { idle_default: _idle, ...withoutSleepyOrIdle } = withoutSleepy;

  it.each<[string, CharacterManifest, string, string]>([
    [
      "a missing pose key falls back to the idle pose",
      kit({ concept, poses: withoutSleepy }),
      "sleepy",
      "poses/idle_default.png",
    ],
    [
      "without the idle pose too, the concept image",
      kit({ concept, poses: withoutSleepyOrIdle }),
      "sleepy",
      "concept/master_reference.png",
    ],
    [
      "a null entry counts as missing",
      kit({ concept, poses: { ...poses, sleepy: null } }),
      "sleepy",
      "poses/idle_default.png",
    ],
    ["no poses group at all", kit({ concept }), "hover", "concept/master_reference.png"],
    ["a state outside the sixteen shows the idle pose", full, "wandering", "poses/idle_default.png"],
    ["a name on the object prototype is not a state", full, "toString", "poses/idle_default.png"],
  ])("%s", (_name, manifest, state, path) => {
    expect(resolvePoseUrl(manifest, state)).toBe(`${base}/${path}`);
  });

  it.each<[string, CharacterManifest, string]>([
    ["nothing to fall back to", kit({ poses: withoutSleepyOrIdle }), "sleepy"],
    ["an empty path stops the search", kit({ concept, poses: { ...poses, sleepy: "" } }), "sleepy"],
    ["an empty idle path stops it too", kit({ concept, poses: { ...withoutSleepy, idle_default: "" } }), "sleepy"],
    ["a manifest without assets", { ...full, assets: undefined } as unknown as CharacterManifest, "idle"],
  ])("%s gives no address", (_name, manifest, state) => {
    expect(resolvePoseUrl(manifest, state)).toBe("");
  });

  it("states outside the sixteen have no effect", () => {
    expect(effectFor(full, "wandering")).toBeNull();
    expect(effectFor(full, "constructor")).toBeNull();
  });

  it("an effect the manifest lacks, or names with an empty path, gives null", () => {
    const manifest = kit({ poses, effects: { heart_effect: "", zzz_effect: null } });
    expect(resolveEffectUrl(manifest, "heart_effect")).toBeNull();
    expect(resolveEffectUrl(manifest, "zzz_effect")).toBeNull();
    expect(resolveEffectUrl(manifest, "sparkle_effect")).toBeNull();
    expect(resolveEffectUrl(kit({ poses }), "alert_effect")).toBeNull();
  });
});

describe("loadManifest", () => {
  // The manifest is held per page: each test takes a fresh copy of the module.
  async function freshLoad() {
    vi.resetModules();
    return (await import("./manifest")).loadManifest;
  }

  const fetchMock = vi.fn<typeof fetch>();
  beforeEach(() => {
    fetchMock.mockReset();
    vi.stubGlobal("fetch", fetchMock);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  const answer = (body: string) => Promise.resolve(new Response(body));

  it("fetches the manifest once and then returns the held object", async () => {
    const loadManifest = await freshLoad();
    fetchMock.mockImplementation(() => answer(JSON.stringify(full)));

    const first = await loadManifest();
    expect(first).toEqual(full);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(fetchMock).toHaveBeenCalledWith("/characters/tovu/v1/manifest.json");

    expect(await loadManifest()).toBe(first);
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  it.each<[string, () => Promise<Response>]>([
    ["a body that is not JSON", () => answer("<html>not found</html>")],
    ["a network failure", () => Promise.reject(new TypeError("Load failed"))],
  ])("after %s, rejects and asks again next time", async (_name, failure) => {
    const loadManifest = await freshLoad();
    fetchMock.mockImplementationOnce(failure).mockImplementation(() => answer(JSON.stringify(full)));

    await expect(loadManifest()).rejects.toThrow();
    const loaded = await loadManifest();
    expect(loaded).toEqual(full);
    expect(fetchMock).toHaveBeenCalledTimes(2);

    expect(await loadManifest()).toBe(loaded);
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });
});
