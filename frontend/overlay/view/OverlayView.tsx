import type { TargetedEvent } from "preact";
import { ContextMenu } from "./ContextMenu";
import { boxHeight, characterColumnWidth, effectBox, lineLimit } from "./layout";
import { SpeechBubble } from "./SpeechBubble";
import type { OverlayViewProps } from "./types";

const roundButton = "flex h-8 w-8 items-center justify-center rounded-full text-sm text-white shadow-lg";
const slate = "bg-slate-600/80 hover:bg-slate-600";

/** The bottom bar's round buttons after the timer pill, in order. */
function barButtons(props: OverlayViewProps) {
  return [
    { content: "💬", title: "채팅", colours: "bg-indigo-500/90 hover:bg-indigo-500", onClick: props.onChatToggle },
    { content: "⚙️", title: "설정", colours: slate, onClick: props.onOpenSettings },
    { content: "🫥", title: "캐릭터 숨기기 (트레이에서 복원)", colours: slate, onClick: props.onHide },
  ];
}

/** The overlay once the character is known: the character column, its bottom bar, the docked chat and the menu. */
export function OverlayView(props: OverlayViewProps) {
  const height = boxHeight(props.scale);
  const effect = effectBox(props.scale);
  const ready = props.poseReady !== false;
  // A pose without a picture to show (none loaded yet, or none named) is not drawn: the engine would
  // draw an empty box with the alternative text. It keeps its place in the layout.
  const poseHidden = !ready || props.poseUrl === "";
  // A picture that has loaded may still be decoding, and would then show a frame later than the
  // bubble: the owner hears of it once it is decoded (or cannot be).
  const onPoseLoad = props.onPoseLoad;
  const poseLoaded = onPoseLoad
    ? (event: TargetedEvent<HTMLImageElement>) => {
        event.currentTarget.decode().then(onPoseLoad, onPoseLoad);
      }
    : undefined;
  return (
    <div
      ref={props.rootRef}
      class="relative flex h-screen"
      data-part="overlay"
      // While the menu is open the whole window takes the pointer, so a press beside it closes it.
      data-takes-pointer={props.menu ? "" : undefined}
      onContextMenu={props.onRootContextMenu}
    >
      <div class="flex h-full shrink-0 flex-col items-center" style={{ width: `${characterColumnWidth}px` }}>
        <div class="flex w-full flex-1 items-end justify-center pt-2" data-part="stage">
          <div class="relative" style={{ height: `${height}px` }} data-part="character">
            <img
              ref={props.poseRef}
              src={props.poseUrl}
              alt="Tovu"
              draggable={false}
              class="h-full object-contain drop-shadow-xl"
              style={poseHidden ? { visibility: "hidden" } : undefined}
              onLoad={poseLoaded}
              // A pose not drawn yet takes no pointer either.
              data-takes-pointer={poseHidden ? undefined : ""}
              onPointerEnter={props.onPosePointerEnter}
              onPointerLeave={props.onPosePointerLeave}
              onPointerDown={props.onPosePointerDown}
              onPointerMove={props.onPosePointerMove}
              onPointerUp={props.onPosePointerUp}
            />
            {ready && props.bubble && (
              <div
                class="absolute bottom-full left-1/2 w-max -translate-x-1/2 pb-4"
                data-part="bubble-holder"
                data-takes-pointer=""
              >
                <SpeechBubble text={props.bubble.text} pinned={props.bubble.pinned} maxLines={lineLimit(props.scale)} />
              </div>
            )}
            {ready && props.effectUrl && (
              <img
                src={props.effectUrl}
                alt=""
                draggable={false}
                class="pointer-events-none absolute animate-pulse object-contain"
                style={{
                  width: `${effect.size}px`,
                  height: `${effect.size}px`,
                  top: `${effect.top}px`,
                  right: `${effect.right}px`,
                }}
                data-part="effect"
                data-takes-pointer=""
              />
            )}
          </div>
        </div>
        <div class="flex h-12 flex-none items-center gap-2 pb-2" data-part="bottom-bar" data-takes-pointer="">
          {props.timerPill}
          {barButtons(props).map((b) => (
            <button
              key={b.title}
              type="button"
              title={b.title}
              class={`${roundButton} ${b.colours}`}
              onClick={() => b.onClick()}
            >
              {b.content}
            </button>
          ))}
        </div>
      </div>
      {props.chatOpen && (
        <div class="flex h-full min-w-0 flex-1" data-part="chat" data-takes-pointer="">
          {props.chatPanel}
        </div>
      )}
      {props.menu && <ContextMenu {...props.menu} />}
    </div>
  );
}
