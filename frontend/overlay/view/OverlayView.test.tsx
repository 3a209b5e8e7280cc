import { cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { lineLimit } from "./layout";
import { OverlayView } from "./OverlayView";
import type { OverlayViewProps } from "./types";

afterEach(cleanup);

function draw(overrides: Partial<OverlayViewProps> = {}) {
  const props: OverlayViewProps = {
    poseUrl: "/characters/tovu/v1/poses/idle_default.png",
    scale: 1,
    chatOpen: false,
    onChatToggle: vi.fn(),
    onOpenSettings: vi.fn(),
    onHide: vi.fn(),
    ...overrides,
  };
  const view = render(<OverlayView {...props} />);
  const part = (name: string) => view.container.querySelector<HTMLElement>(`[data-part="${name}"]`);
  return { props, view, part, pose: screen.getByAltText("Tovu") as HTMLImageElement };
}

describe("OverlayView", () => {
  it("draws the pose in a box of the scaled height, and nothing optional by default", () => {
    const { part, pose } = draw({ scale: 0.6 });
    expect(part("character")!.style.height).toBe("240px");
    expect(pose.getAttribute("src")).toBe("/characters/tovu/v1/poses/idle_default.png");
    for (const name of ["bubble-holder", "effect", "chat"]) expect(part(name)).toBeNull();
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("keeps the box height when no pose can be named, and draws no empty picture box", () => {
    const { part, pose } = draw({ poseUrl: "", scale: 1.15 });
    expect(pose.getAttribute("src")).toBe("");
    expect(pose.style.visibility).toBe("hidden");
    expect(part("character")!.style.height).toBe("460px");
  });

  it("before her first pose is ready draws nothing of her: no picture, bubble or effect", async () => {
    const onPoseLoad = vi.fn();
    const { part, pose, view, props } = draw({
      poseReady: false,
      onPoseLoad,
      bubble: { text: "안녕하세요!", pinned: false },
      effectUrl: "/characters/tovu/v1/effects/heart_effect.png",
    });
    // The picture is in the page, loading, but not drawn; it keeps the box's place.
    expect(pose.getAttribute("src")).toBe("/characters/tovu/v1/poses/idle_default.png");
    expect(pose.style.visibility).toBe("hidden");
    expect(part("bubble-holder")).toBeNull();
    expect(part("effect")).toBeNull();
    expect(part("bottom-bar")).not.toBeNull();
    // Ready once loaded and decoded.
    let decoded = () => {};
    pose.decode = () => new Promise<void>((resolve) => (decoded = resolve));
    fireEvent.load(pose);
    await Promise.resolve();
    expect(onPoseLoad).not.toHaveBeenCalled();
    decoded();
    await vi.waitFor(() => expect(onPoseLoad).toHaveBeenCalledTimes(1));

    view.rerender(<OverlayView {...props} poseReady />);
    expect(pose.style.visibility).toBe("");
    expect(part("bubble-holder")).not.toBeNull();
    expect(part("effect")).not.toBeNull();
  });

  it.each([
    [0.6, false],
    [1.15, true],
  ])("scale %s: the bubble (pinned %s) gets the scale's line limit", (scale, pinned) => {
    const { part } = draw({ scale, bubble: { text: "안녕!", pinned } });
    const holder = part("bubble-holder")!;
    expect(holder.querySelector("[data-bubble]")!.getAttribute("data-bubble")).toBe(pinned ? "pinned" : "spoken");
    // happy-dom drops the clamp itself; the browser tests check the lines drawn.
    expect(lineLimit(scale)).toBe(scale === 0.6 ? 12 : 2);
  });

  it("draws the effect over the pose at the scaled place, out of the pointer's way", () => {
    const { part } = draw({ scale: 0.6, effectUrl: "/characters/tovu/v1/effects/zzz_effect.png" });
    const effect = part("effect") as HTMLImageElement;
    expect([effect.style.width, effect.style.height, effect.style.top, effect.style.right]).toEqual([
      "38px",
      "38px",
      "5px",
      "-2px",
    ]);
    expect(effect.getAttribute("alt")).toBe("");
    expect(effect.className).toContain("pointer-events-none");
  });

  it("draws the chat slot only while the chat is open", () => {
    const chatPanel = <div data-testid="chat">chat</div>;
    const { view } = draw({ chatPanel });
    expect(screen.queryByTestId("chat")).toBeNull();
    view.rerender(
      <OverlayView
        poseUrl=""
        scale={1}
        chatOpen
        chatPanel={chatPanel}
        onChatToggle={() => {}}
        onOpenSettings={() => {}}
        onHide={() => {}}
      />,
    );
    expect(screen.getByTestId("chat")).toBeTruthy();
  });

  it("puts the timer pill first in the bar, then the three buttons with their actions", () => {
    const { props, part } = draw({ timerPill: <span data-testid="pill">pill</span> });
    const bar = part("bottom-bar")!;
    expect(bar.firstElementChild).toBe(screen.getByTestId("pill"));
    const buttons = Array.from(bar.querySelectorAll("button"));
    expect(buttons.map((b) => [b.textContent, b.title])).toEqual([
      ["💬", "채팅"],
      ["⚙️", "설정"],
      ["🫥", "캐릭터 숨기기 (트레이에서 복원)"],
    ]);
    for (const button of buttons) fireEvent.click(button);
    for (const action of [props.onChatToggle, props.onOpenSettings, props.onHide]) {
      expect(action).toHaveBeenCalledTimes(1);
      expect(action).toHaveBeenCalledWith();
    }
  });

  it("hands the pointer to the caller: pose handlers on the image, menu and moves on the root", () => {
    const handlers = {
      onPosePointerEnter: vi.fn(),
      onPosePointerDown: vi.fn(),
      onPosePointerMove: vi.fn(),
      onPosePointerUp: vi.fn(),
      onPosePointerLeave: vi.fn(),
      onRootContextMenu: vi.fn(),
    };
    const { pose, part } = draw({ ...handlers, bubble: { text: "말풍선", pinned: false } });
    fireEvent.pointerEnter(pose);
    fireEvent.pointerDown(pose);
    fireEvent.pointerMove(pose);
    fireEvent.pointerUp(pose);
    fireEvent.pointerLeave(pose);
    // The bubble is not the character: pressing it reaches no pose handler.
    fireEvent.pointerDown(part("bubble-holder")!);
    fireEvent.contextMenu(part("bottom-bar")!);
    fireEvent.mouseMove(part("stage")!);
    for (const handler of Object.values(handlers)) expect(handler).toHaveBeenCalledTimes(1);
  });

  it("draws the menu inside the root while one is given", () => {
    const onClose = vi.fn();
    const { part } = draw({ menu: { x: 300, y: 500, items: [{ label: "⚙️ 설정 열기", onClick: () => {} }], onClose } });
    const menu = screen.getByRole("menu");
    expect(part("overlay")!.contains(menu)).toBe(true);
    expect([menu.style.left, menu.style.top]).toEqual(["200px", "440px"]);
  });
});
