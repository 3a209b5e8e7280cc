import type { SpeechBubbleProps } from "./types";

export function SpeechBubble(props: SpeechBubbleProps) {
  return <div>{props.text}</div>;
}
