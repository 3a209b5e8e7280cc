import type { ContextMenuItem, ContextMenuProps, OverlayMenuInputs } from "./types";

export function ContextMenu(_props: ContextMenuProps) {
  return <div />;
}

export function overlayMenuItems(_inputs: OverlayMenuInputs): ContextMenuItem[] {
  return [];
}
