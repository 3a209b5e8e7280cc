import { act, cleanup, render } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { createStore, type StoreApi } from "./createStore";
import { createViewStore, useStore } from "./useStore";

interface Counter {
  count: number;
  label: string;
  items: number[];
}

const makeCounter = () => createViewStore<Counter>(() => ({ count: 0, label: "a", items: [] }));

describe("the view hook", () => {
  afterEach(cleanup);

  function renderSelected<U>(store: ReturnType<typeof makeCounter>, selector: (s: Counter) => U) {
    const seen: U[] = [];
    function View() {
      const value = store(selector);
      seen.push(value);
      return <span>{String(value)}</span>;
    }
    const view = render(<View />);
    return { seen, view };
  }

  it("renders again only when the selected value changes", () => {
    const store = makeCounter();
    const { seen, view } = renderSelected(store, (s) => s.count);
    act(() => store.setState({ label: "b" }));
    act(() => store.setState({ count: 0 }));
    expect(seen).toEqual([0]);
    act(() => store.setState({ count: 1 }));
    expect(seen).toEqual([0, 1]);
    expect(view.container.textContent).toBe("1");
  });

  it.each([
    ["0 to -0 renders again", 0, -0, 2],
    ["NaN to NaN does not", NaN, NaN, 1],
  ])("compares by same value: %s", (_name, from, to, renders) => {
    const store = makeCounter();
    store.setState({ count: from });
    const { seen } = renderSelected(store, (s) => s.count);
    act(() => store.setState({ count: to }));
    expect(seen).toHaveLength(renders);
  });

  it("compares lists by identity", () => {
    const store = makeCounter();
    const { seen } = renderSelected(store, (s) => s.items);
    act(() => store.setState({ items: [] }));
    expect(seen).toHaveLength(2);
  });

  it("without a selector renders on every new state", () => {
    const store = makeCounter();
    let renders = 0;
    function View() {
      store();
      renders += 1;
      return null;
    }
    render(<View />);
    act(() => store.setState({ count: 0 }));
    expect(renders).toBe(2);
  });
});

describe("useStore", () => {
  afterEach(cleanup);

  it("follows a store made without the hook, by the selected value", () => {
    const store: StoreApi<Counter> = createStore<Counter>(() => ({ count: 0, label: "a", items: [] }));
    const seen: string[] = [];
    function View() {
      const label = useStore(store, (s) => s.label);
      seen.push(label);
      return <span>{label}</span>;
    }
    const view = render(<View />);
    act(() => store.setState({ count: 1 }));
    act(() => store.setState({ label: "b" }));
    expect(seen).toEqual(["a", "b"]);
    expect(view.container.textContent).toBe("b");
  });
});
