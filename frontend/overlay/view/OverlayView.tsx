import type { OverlayViewProps } from "./types";

export function OverlayView(_props: OverlayViewProps) {
  return <div />;
}
