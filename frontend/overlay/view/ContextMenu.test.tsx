import { cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ContextMenu, overlayMenuItems } from "./ContextMenu";
import type { ContextMenuItem } from "./types";

afterEach(cleanup);

function openMenu(x = 40, y = 60) {
  const log: string[] = [];
  const items: ContextMenuItem[] = [
    { label: "하나", onClick: () => log.push("하나") },
    { label: "둘", onClick: () => log.push("둘") },
  ];
  const onClose = vi.fn(() => log.push("close"));
  const view = render(
    <div>
      <div data-testid="elsewhere">elsewhere</div>
      <ContextMenu x={x} y={y} items={items} onClose={onClose} />
    </div>,
  );
  return { log, onClose, view, menu: screen.getByRole("menu") };
}

describe("ContextMenu", () => {
  it("draws the entries in order at the clamped point", () => {
    const { menu } = openMenu(500, 590);
    expect(screen.getAllByRole("menuitem").map((b) => b.textContent)).toEqual(["하나", "둘"]);
    expect([menu.style.left, menu.style.top]).toEqual(["200px", "440px"]);
  });

  it("a chosen entry runs its action, then closes the menu", () => {
    const { log } = openMenu();
    fireEvent.click(screen.getByText("둘"));
    expect(log).toEqual(["둘", "close"]);
  });

  it("closes even when the action throws", () => {
    const onClose = vi.fn();
    render(
      <ContextMenu
        x={0}
        y={0}
        items={[
          {
            label: "깨짐",
            onClick: () => {
              throw new Error("broken");
            },
          },
        ]}
        onClose={onClose}
      />,
    );
    expect(() => fireEvent.click(screen.getByText("깨짐"))).toThrow("broken");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each([0, 1, 2])("a press with button %s outside closes it without running an entry", (button) => {
    const { log } = openMenu();
    fireEvent.mouseDown(screen.getByTestId("elsewhere"), { button });
    expect(log).toEqual(["close"]);
  });

  it("no key closes it, Escape included, and neither does the window losing the focus", () => {
    const { log } = openMenu();
    for (const key of ["Escape", "Enter", "Tab", "a"]) {
      fireEvent.keyDown(document.body, { key });
      fireEvent.keyUp(document.body, { key });
    }
    fireEvent.blur(window);
    expect(log).toEqual([]);
  });

  it("a press inside, on an entry or on the padding, does not close it", () => {
    const { log, menu } = openMenu();
    fireEvent.mouseDown(menu, { button: 2 });
    fireEvent.mouseDown(screen.getByText("하나"));
    expect(log).toEqual([]);
  });

  it("stops listening once it is gone, and calls the newest onClose", () => {
    const first = vi.fn();
    const second = vi.fn();
    const view = render(<ContextMenu x={0} y={0} items={[]} onClose={first} />);
    view.rerender(<ContextMenu x={10} y={10} items={[]} onClose={second} />);
    fireEvent.mouseDown(document.body);
    expect([first.mock.calls.length, second.mock.calls.length]).toEqual([0, 1]);
    view.unmount();
    fireEvent.mouseDown(document.body);
    expect(second).toHaveBeenCalledTimes(1);
  });
});

describe("overlayMenuItems", () => {
  const actions = {
    onToggleChat: () => {},
    onTogglePinnedMessage: () => {},
    onOpenSettings: () => {},
    onHide: () => {},
  };

  it.each([
    [false, false, "💬 채팅 열기", "📌 고정 메시지 표시"],
    [true, true, "💬 채팅 닫기", "📌 고정 메시지 숨기기"],
  ])("chat open %s, pinned shown %s", (chatOpen, showPinnedMessage, chat, pinned) => {
    const labels = overlayMenuItems({ chatOpen, showPinnedMessage, ...actions }).map((item) => item.label);
    expect(labels).toEqual([chat, pinned, "⚙️ 설정 열기", "🫥 캐릭터 숨기기 (트레이에서 복원)"]);
  });

  it("gives each entry its own action", () => {
    const called: string[] = [];
    const items = overlayMenuItems({
      chatOpen: false,
      showPinnedMessage: false,
      onToggleChat: () => called.push("chat"),
      onTogglePinnedMessage: () => called.push("pinned"),
      onOpenSettings: () => called.push("settings"),
      onHide: () => called.push("hide"),
    });
    for (const item of items) item.onClick();
    expect(called).toEqual(["chat", "pinned", "settings", "hide"]);
  });
});
