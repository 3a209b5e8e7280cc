// The overlay window's screen: the character on the desktop, its start-up, clocks, window modes,
// chat docking and pointer handling. The drawing itself is OverlayView's.
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { alarmStore } from "../alarms";
import { characterStore, effectMap, resolveEffectUrl, resolvePoseUrl, type CharacterManifest } from "../character";
import { ChatPanel, chatStore } from "../chat";
import { TimerPill } from "../focus";
import { settingsStore } from "../foundation";
import { getCurrentWindow, type PlatformWindow } from "../platform";
import { startAlarmPoll, startBlinkLoop, startSleepCheck } from "./clocks";
import { createChatDocking, type ChatDocking } from "./docking";
import { runOverlayBootstrap } from "./overlayBootstrap";
import { createPoseImages, effectCopyHeight, poseCopyHeight, type PoseImages } from "./poseImages";
import { openSettingsWindow } from "./openSettingsWindow";
import { followSavedPlace } from "./placement";
import { createPointerController, type PagePoint, type PointerController } from "./pointer";
import { chooseBubble, OverlayView, overlayMenuItems } from "./view";
import { followWindowModes } from "./windowModes";

/** Once per mount, when the settings are (or become) loaded: chat history, placement, move saving. */
function whenSettingsLoaded(window: PlatformWindow): () => void {
  let stopMoves: (() => void) | null = null;
  const start = () => {
    const { settings } = settingsStore.getState();
    chatStore
      .getState()
      .init(Boolean(settings.privacy?.storeChatHistory))
      .catch(() => {});
    stopMoves = followSavedPlace(window, settingsStore);
  };
  if (settingsStore.getState().loaded) {
    start();
    return () => stopMoves?.();
  }
  const unsubscribe = settingsStore.subscribe((state) => {
    if (!state.loaded) return;
    unsubscribe();
    start();
  });
  return () => {
    unsubscribe();
    stopMoves?.();
  };
}

function togglePinnedMessage() {
  const { settings, update } = settingsStore.getState();
  update({ showPinnedMessage: !settings.showPinnedMessage }).catch(() => {});
}

function scaleOf(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 1;
}

/** Every effect picture the states name, the greeting's first. */
function effectsInOrder(manifest: CharacterManifest): string[] {
  const keys = ["hover", ...Object.keys(effectMap)].map((state) => effectMap[state as keyof typeof effectMap]);
  return [...new Set(keys.map((key) => (key ? resolveEffectUrl(manifest, key) : null)))].filter(
    (url): url is string => url !== null,
  );
}

/** The poses she shows first (the greeting, standing, blinking), then the rest in the manifest's order. */
function posesInOrder(manifest: CharacterManifest, urls: string[]): string[] {
  const first = ["hover", "idle", "blink"].map((state) => resolvePoseUrl(manifest, state));
  return [...new Set([...first, ...urls])];
}

export function OverlayWindow() {
  const [manifest, setManifest] = useState<CharacterManifest | null>(null);
  const [chatOpen, setChatOpen] = useState(false);
  const [menuPosition, setMenuPosition] = useState<PagePoint | null>(null);
  // Whether a pose picture has loaded since the mount: until then nothing of her is drawn.
  const [poseShown, setPoseShown] = useState(false);
  const settings = settingsStore((state) => state.settings);
  // Only what is drawn: the activity clock's note of a move (once a second) draws nothing again.
  const drawn = characterStore((state) => state.override ?? state.base);
  const bubbleText = characterStore((state) => state.bubble?.text);

  const [overlayWindow] = useState(getCurrentWindow);
  const pointer = useRef<PointerController | null>(null);
  pointer.current ??= createPointerController({
    character: characterStore,
    window: overlayWindow,
    page: globalThis,
    openMenu: setMenuPosition,
  });
  const docking = useRef<ChatDocking | null>(null);
  docking.current ??= createChatDocking(overlayWindow);
  // Pose pictures scaled to the size they are drawn; each copy that is ready draws the screen again.
  // The effects likewise, at their own size.
  const [, poseCopyReady] = useState(0);
  const poseImages = useRef<PoseImages | null>(null);
  poseImages.current ??= createPoseImages({ onChange: () => poseCopyReady((n) => n + 1) });
  const effectImages = useRef<PoseImages | null>(null);
  effectImages.current ??= createPoseImages({ onChange: () => poseCopyReady((n) => n + 1) });
  const poseUrls = useRef<string[]>([]);
  const effectUrls = useRef<string[]>([]);
  const scale = scaleOf(settings.overlay?.scale);
  const copyHeight = poseCopyHeight(scale, globalThis.devicePixelRatio);
  const effectHeight = effectCopyHeight(scale, globalThis.devicePixelRatio);

  // A layout effect, so that the teardown runs at the unmount itself: a passive effect's clean-up
  // runs a frame later, and a start-up step finishing meanwhile (the sign-in gate removes the screen
  // while the settings load) would still place the window, set its modes and greet.
  useLayoutEffect(() => {
    let mounted = true;
    // Subscriptions first, so that nothing the start-up changes goes unseen.
    const stops = [whenSettingsLoaded(overlayWindow), followWindowModes(overlayWindow, settingsStore, characterStore)];
    const warmPoses = (urls: string[], loaded: CharacterManifest) => {
      poseUrls.current = posesInOrder(loaded, urls);
      effectUrls.current = effectsInOrder(loaded);
      const nowScale = scaleOf(settingsStore.getState().settings.overlay?.scale);
      poseImages.current?.prepare(poseUrls.current, poseCopyHeight(nowScale, globalThis.devicePixelRatio));
      effectImages.current?.prepare(effectUrls.current, effectCopyHeight(nowScale, globalThis.devicePixelRatio));
    };
    void runOverlayBootstrap({ isMounted: () => mounted, onManifest: setManifest, warmPoses });
    stops.push(startBlinkLoop(characterStore), startSleepCheck(characterStore), startAlarmPoll(alarmStore));
    return () => {
      mounted = false;
      for (const stop of stops) stop();
      pointer.current?.stop();
      docking.current?.stop();
      poseImages.current?.stop();
      effectImages.current?.stop();
    };
  }, []);

  // A larger scale or another screen's pixel ratio: copies at the new height.
  useEffect(() => {
    if (poseUrls.current.length > 0) poseImages.current?.prepare(poseUrls.current, copyHeight);
  }, [copyHeight]);
  useEffect(() => {
    if (effectUrls.current.length > 0) effectImages.current?.prepare(effectUrls.current, effectHeight);
  }, [effectHeight]);

  useEffect(() => {
    docking.current?.follow(chatOpen);
  }, [chatOpen]);

  // Nothing is drawn and no handler exists until the character is known.
  if (!manifest) return <div data-screen="overlay" />;

  const toggleChat = () => setChatOpen((open) => !open);
  const openSettings = () => {
    openSettingsWindow().catch(() => {});
  };
  const hide = () => {
    overlayWindow.hide().catch(() => {});
  };
  const effectKey = effectMap[drawn];
  const effectFile = effectKey ? resolveEffectUrl(manifest, effectKey) : null;
  const handlers = pointer.current;
  const poseUrl = resolvePoseUrl(manifest, drawn);

  return (
    <OverlayView
      poseUrl={poseImages.current.resolve(poseUrl)}
      // With no picture named there is nothing to wait for.
      poseReady={poseShown || poseUrl === ""}
      onPoseLoad={() => setPoseShown(true)}
      effectUrl={effectFile ? effectImages.current.resolve(effectFile) || null : null}
      scale={scale}
      bubble={chooseBubble(bubbleText, settings.showPinnedMessage === true, settings.pinnedMessage ?? "")}
      timerPill={<TimerPill />}
      onChatToggle={toggleChat}
      onOpenSettings={openSettings}
      onHide={hide}
      chatOpen={chatOpen}
      chatPanel={chatOpen ? <ChatPanel onClose={() => setChatOpen(false)} /> : null}
      menu={
        menuPosition && {
          x: menuPosition.x,
          y: menuPosition.y,
          items: overlayMenuItems({
            chatOpen,
            showPinnedMessage: settings.showPinnedMessage === true,
            onToggleChat: toggleChat,
            onTogglePinnedMessage: togglePinnedMessage,
            onOpenSettings: openSettings,
            onHide: hide,
          }),
          onClose: () => setMenuPosition(null),
        }
      }
      onRootContextMenu={(event) => handlers.rootContextMenu(event)}
      onPosePointerEnter={() => handlers.poseEnter()}
      onPosePointerDown={(event) => handlers.posePress(event)}
    />
  );
}
