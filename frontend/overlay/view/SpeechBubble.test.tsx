import { cleanup, render } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { SpeechBubble } from "./SpeechBubble";

afterEach(cleanup);

function bubble(ui: preact.JSX.Element) {
  const { container } = render(ui);
  const box = container.querySelector<HTMLElement>("[data-bubble]")!;
  return { box, text: box.querySelector("p")! };
}

describe("SpeechBubble", () => {
  it("spoken: the text alone, in the ribbon-bordered variant", () => {
    const { box, text } = bubble(<SpeechBubble text="안녕하세요!" />);
    expect(box.dataset.bubble).toBe("spoken");
    expect(text.textContent).toBe("안녕하세요!");
    expect(box.className).toContain("border-ribbon/60");
    expect(box.className).not.toContain("amber");
  });

  it("pinned: the pin comes first inside the same paragraph, in amber", () => {
    const { box, text } = bubble(<SpeechBubble text="3시 회의" pinned />);
    expect(box.dataset.bubble).toBe("pinned");
    expect(text.firstElementChild?.textContent).toBe("📌");
    expect(text.textContent).toBe("📌3시 회의");
    expect(box.className).toContain("border-amber-200");
    expect(box.className).toMatch(/(^| )border( |$)/);
    expect(box.querySelector('[data-part="tail"]')!.className).toContain("border-amber-200");
  });
});
