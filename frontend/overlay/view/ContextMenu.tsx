import { useLayoutEffect, useRef } from "preact/hooks";
import { menuPlacement } from "./layout";
import type { ContextMenuItem, ContextMenuProps, OverlayMenuInputs } from "./types";

/** The overlay's own right-click menu, clamped so it stays inside the character column. */
export function ContextMenu({ x, y, items, onClose }: ContextMenuProps) {
  const menu = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;

  // Any mouse-button press outside the menu closes it; presses inside do not. Nothing else does: no
  // key (Escape included), no time limit, no loss of the window's focus, so a click in another
  // application leaves it open.
  useLayoutEffect(() => {
    const onPress = (event: MouseEvent) => {
      const target = event.target;
      if (target instanceof Node && menu.current?.contains(target)) return;
      close.current();
    };
    window.addEventListener("mousedown", onPress, true);
    return () => window.removeEventListener("mousedown", onPress, true);
  }, []);

  const { left, top } = menuPlacement(x, y);
  const choose = (item: ContextMenuItem) => {
    // The action is only started: the menu closes whatever the action does afterwards.
    try {
      item.onClick();
    } finally {
      close.current();
    }
  };

  return (
    <div
      ref={menu}
      role="menu"
      class="absolute z-30 w-40 overflow-hidden rounded-xl border border-slate-200 bg-white/95 py-1 text-xs shadow-2xl backdrop-blur"
      style={{ left: `${left}px`, top: `${top}px` }}
    >
      {items.map((item) => (
        <button
          key={item.label}
          type="button"
          role="menuitem"
          class="block w-full px-3 py-1.5 text-left text-slate-700 hover:bg-indigo-50"
          onClick={() => choose(item)}
        >
          {item.label}
        </button>
      ))}
    </div>
  );
}

/** The overlay menu's four entries; the first two labels follow the state they toggle. */
export function overlayMenuItems(inputs: OverlayMenuInputs): ContextMenuItem[] {
  return [
    { label: inputs.chatOpen ? "💬 채팅 닫기" : "💬 채팅 열기", onClick: inputs.onToggleChat },
    {
      label: inputs.showPinnedMessage ? "📌 고정 메시지 숨기기" : "📌 고정 메시지 표시",
      onClick: inputs.onTogglePinnedMessage,
    },
    { label: "⚙️ 설정 열기", onClick: inputs.onOpenSettings },
    { label: "🫥 캐릭터 숨기기 (트레이에서 복원)", onClick: inputs.onHide },
  ];
}
