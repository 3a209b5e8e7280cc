import type { SpeechBubbleProps } from "./types";

const box = "relative max-w-[300px] rounded-2xl px-4 py-2.5 text-[13px] leading-relaxed shadow-lg backdrop-blur";
const tail = "absolute -bottom-1.5 left-1/2 h-3 w-3 -translate-x-1/2 rotate-45 border-r-[1.5px] border-b-[1.5px]";

const variants = {
  spoken: { box: "border-[1.5px] border-ribbon/60 bg-surface/95 text-ink", tail: "border-ribbon/60 bg-surface/95" },
  pinned: { box: "border border-amber-200 bg-amber-50/95 text-amber-900", tail: "border-amber-200 bg-amber-50/95" },
};

/** One bubble of text with a tail pointing down at the character; the pinned variant carries a pin. */
export function SpeechBubble({ text, pinned = false, maxLines }: SpeechBubbleProps) {
  const variant = pinned ? variants.pinned : variants.spoken;
  // Cut after maxLines lines, the last one ending in an ellipsis.
  const clamp = maxLines
    ? { display: "-webkit-box", "-webkit-box-orient": "vertical", "-webkit-line-clamp": String(maxLines) }
    : undefined;
  return (
    <div class={`${box} ${variant.box}`} data-bubble={pinned ? "pinned" : "spoken"}>
      <p class="overflow-hidden" style={clamp}>
        {pinned && <span class="mr-1">📌</span>}
        {text}
      </p>
      <span class={`${tail} ${variant.tail}`} data-part="tail" />
    </div>
  );
}
