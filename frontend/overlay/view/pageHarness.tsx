// A page that draws the overlay's view components from plain data, for the browser tests and for
// looking at the overlay outside the shell. Every callback is recorded in `calls`.
import "../../styles.css";
import { render } from "preact";
import { authStore } from "../../account";
import { ChatPanel, chatStore, type ChatMessage } from "../../chat";
import { TimerPill } from "../../focus";
import type { InputRectangle, PlatformWindow } from "../../platform";
import { followInputRegion } from "../inputRegion";
import { browserScaler, poseCopyHeight } from "../poseImages";
import { overlayMenuItems } from "./ContextMenu";
import { OverlayView } from "./OverlayView";
import { SpeechBubble } from "./SpeechBubble";
import type { BubbleContent, SpeechBubbleProps } from "./types";

export interface HarnessScene {
  poseUrl: string;
  effectUrl?: string | null;
  scale: number;
  bubble?: BubbleContent | null;
  chatOpen?: boolean;
  showPinnedMessage?: boolean;
  menu?: { x: number; y: number } | null;
  /** Inside a plain block, as a gate or provider around the screen would put it. */
  wrapped?: boolean;
}

/** What the docked chat panel shows: its stores' fields, set as they are. */
export interface ChatScene {
  messages?: ChatMessage[];
  sending?: boolean;
  error?: string | null;
  credits?: number | null;
}

export interface Harness {
  /** Draws the overlay as OverlayWindow would once the manifest is loaded. */
  show(scene: HarnessScene): void;
  /** Draws one bubble by itself near the top-left corner. */
  bubble(props: SpeechBubbleProps): void;
  /** Sets what the chat panel shows (open it with a scene's `chatOpen`). */
  chat(scene: ChatScene): void;
  /** A copy of the picture at `url` as the overlay makes it for this scale at the page's pixel ratio, as a blob: address; null when the page cannot make one. */
  copyPose(url: string, scale: number): Promise<string | null>;
  /** Draws nothing, as before the manifest is loaded. */
  clear(): void;
  /** Puts the settings window's class on the document, or takes it off. */
  settingsWindow(on: boolean): void;
  /** Puts the shell's hardware-rendering class on the document, or takes it off. */
  accelerated(on: boolean): void;
  /** Follows the page's input region from now on, into `regions`: every region it sends, in order. */
  followRegion(): void;
  regions: InputRectangle[][];
  calls: string[];
}

declare global {
  interface Window {
    tovuHarness: Harness;
  }
}

const root = document.getElementById("root")!;
const calls: string[] = [];
const regions: InputRectangle[][] = [];
const regionWindow = {
  setInputRegion: (rects: InputRectangle[] | null) => {
    if (rects) regions.push(rects);
    return Promise.resolve();
  },
} as unknown as PlatformWindow;
const record = (name: string) => () => void calls.push(name);

function show(scene: HarnessScene) {
  const chatOpen = scene.chatOpen ?? false;
  const menu = scene.menu
    ? {
        x: scene.menu.x,
        y: scene.menu.y,
        items: overlayMenuItems({
          chatOpen,
          showPinnedMessage: scene.showPinnedMessage ?? false,
          onToggleChat: record("menu:chat"),
          onTogglePinnedMessage: record("menu:pinned"),
          onOpenSettings: record("menu:settings"),
          onHide: record("menu:hide"),
        }),
        onClose: record("menu:close"),
      }
    : null;
  const view = (
    <OverlayView
      poseUrl={scene.poseUrl}
      effectUrl={scene.effectUrl ?? null}
      scale={scene.scale}
      bubble={scene.bubble ?? null}
      timerPill={<TimerPill />}
      onChatToggle={record("chat")}
      onOpenSettings={record("settings")}
      onHide={record("hide")}
      chatOpen={chatOpen}
      chatPanel={<ChatPanel onClose={record("chat:close")} />}
      menu={menu}
      onRootContextMenu={(event) => event.preventDefault()}
    />
  );
  render(scene.wrapped ? <div>{view}</div> : view, root);
}

window.tovuHarness = {
  show,
  bubble: (props) =>
    render(
      <div class="absolute w-max" style={{ left: "8px", top: "8px" }}>
        <SpeechBubble {...props} />
      </div>,
      root,
    ),
  chat: (scene) => {
    const { credits, ...chat } = scene;
    chatStore.setState(chat);
    if (credits !== undefined) authStore.setState({ credits });
  },
  copyPose: async (url, scale) => {
    const copy = await browserScaler()?.(url, poseCopyHeight(scale, window.devicePixelRatio));
    return copy ? URL.createObjectURL(copy) : null;
  },
  clear: () => render(null, root),
  settingsWindow: (on) => void document.documentElement.classList.toggle("settings-window", on),
  accelerated: (on) => void document.documentElement.classList.toggle("accelerated", on),
  followRegion: () => void followInputRegion(regionWindow, document.body),
  regions,
  calls,
};
