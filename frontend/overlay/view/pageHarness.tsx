// A page that draws the overlay's view components from plain data, for the browser tests and for
// looking at the overlay outside the shell. Every callback is recorded in `calls`.
import "../../styles.css";
import { render } from "preact";
import { authStore } from "../../account";
import { ChatPanel, chatStore, type ChatMessage } from "../../chat";
import { TimerPill } from "../../focus";
import { browserScaler, poseCopyDensity, poseCopyHeight } from "../poseImages";
import { overlayMenuItems } from "./ContextMenu";
import { OverlayView } from "./OverlayView";
import { SpeechBubble } from "./SpeechBubble";
import type { BubbleContent, PoseShadow, SpeechBubbleProps } from "./types";

export interface HarnessScene {
  poseUrl: string;
  poseShadow?: PoseShadow | null;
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
  /**
   * A copy of the picture at `url` and its shadow, as the overlay makes them for this scale at the
   * page's pixel ratio; null when the page cannot make one.
   */
  copyPose(url: string, scale: number): Promise<{ poseUrl: string; poseShadow: PoseShadow | null } | null>;
  /** A pose-sized (1024 x 1536) PNG of a figure with a ragged outline and soft edges, as a blob: address. */
  figure(): Promise<string>;
  /** The RGBA pixels of a PNG given in base64 (a screenshot), row after row. */
  pixels(png: string): Promise<{ width: number; height: number; pixels: Uint8ClampedArray }>;
  /** Draws nothing, as before the manifest is loaded. */
  clear(): void;
  /** Puts the settings window's class on the document, or takes it off. */
  settingsWindow(on: boolean): void;
  /** Puts the shell's hardware-rendering class on the document, or takes it off. */
  accelerated(on: boolean): void;
  calls: string[];
}

declare global {
  interface Window {
    tovuHarness: Harness;
  }
}

const root = document.getElementById("root")!;
const calls: string[] = [];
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
      poseShadow={scene.poseShadow ?? null}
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
    const height = poseCopyHeight(scale, window.devicePixelRatio);
    const made = await browserScaler()?.(url, height, poseCopyDensity(scale, height));
    if (!made) return null;
    const shadow = made.shadow ? { ...made.shadow.box, url: URL.createObjectURL(made.shadow.blob) } : null;
    return { poseUrl: URL.createObjectURL(made.pose), poseShadow: shadow };
  },
  figure: async () => {
    const canvas = document.createElement("canvas");
    canvas.width = 1024;
    canvas.height = 1536;
    const paint = canvas.getContext("2d")!;
    // A head, a raised arm, a skirt down to the picture's bottom edge and a half-transparent veil:
    // curves, corners, a gap under the arm and an outline that touches the edge, where a shadow
    // has to reach beyond the box.
    paint.fillStyle = "#3d4d6b";
    paint.beginPath();
    paint.arc(512, 300, 170, 0, Math.PI * 2);
    paint.fill();
    paint.fillStyle = "#dce7f3";
    paint.beginPath();
    paint.moveTo(420, 470);
    paint.lineTo(604, 470);
    paint.lineTo(900, 1536);
    paint.lineTo(124, 1536);
    paint.closePath();
    paint.fill();
    paint.fillRect(640, 200, 60, 330);
    paint.fillStyle = "rgba(91, 127, 174, 0.5)";
    paint.fillRect(150, 700, 180, 420);
    const blob = await new Promise<Blob | null>((done) => canvas.toBlob(done, "image/png"));
    return URL.createObjectURL(blob!);
  },
  pixels: async (png) => {
    const image = new Image();
    image.src = `data:image/png;base64,${png}`;
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    const paint = canvas.getContext("2d")!;
    paint.drawImage(image, 0, 0);
    return {
      width: image.width,
      height: image.height,
      pixels: paint.getImageData(0, 0, image.width, image.height).data,
    };
  },
  clear: () => render(null, root),
  settingsWindow: (on) => void document.documentElement.classList.toggle("settings-window", on),
  accelerated: (on) => void document.documentElement.classList.toggle("accelerated", on),
  calls,
};
