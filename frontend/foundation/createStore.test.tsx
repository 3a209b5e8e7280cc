import { act, cleanup, render } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createStore } from "./createStore";

interface Counter {
  count: number;
  label: string;
  items: number[];
}

const makeCounter = () => createStore<Counter>(() => ({ count: 0, label: "a", items: [] }));

describe("setState", () => {
  it.each([
    ["the current state itself", (s: Counter) => s],
    ["a function returning the current state", (s: Counter) => () => s],
  ])("with %s calls no listener and keeps the state", (_name, partialOf) => {
    const store = makeCounter();
    const before = store.getState();
    const listener = vi.fn();
    store.subscribe(listener);
    store.setState(partialOf(before));
    expect(listener).not.toHaveBeenCalled();
    expect(store.getState()).toBe(before);
  });

  it("with equal fields builds a new record and calls the listeners once", () => {
    const store = makeCounter();
    const before = store.getState();
    const listener = vi.fn();
    store.subscribe(listener);
    store.setState({ count: 0, label: "a" });
    expect(listener).toHaveBeenCalledTimes(1);
    const [next, previous] = listener.mock.calls[0]!;
    expect(previous).toBe(before);
    expect(next).not.toBe(before);
    expect(next).toEqual(before);
  });

  it("merges one level deep and keeps the other fields", () => {
    const store = makeCounter();
    const items = store.getState().items;
    store.setState((s) => ({ count: s.count + 1 }));
    expect(store.getState()).toEqual({ count: 1, label: "a", items: [] });
    expect(store.getState().items).toBe(items);
  });

  it.each([
    ["a number", 7],
    ["a string", "x"],
    ["null", null],
    ["undefined", undefined],
  ])("with %s and no replace makes it the state", (_name, value) => {
    const store = createStore<unknown>(() => ({ a: 1 }));
    store.setState(value);
    expect(store.getState()).toBe(value);
  });

  it("with replace true makes the record itself the state", () => {
    const store = makeCounter();
    const replacement = { count: 5, label: "b", items: [1] };
    store.setState(replacement, true);
    expect(store.getState()).toBe(replacement);
  });

  it("treats NaN as the same value as NaN", () => {
    const store = createStore<number>(() => NaN);
    const listener = vi.fn();
    store.subscribe(listener);
    store.setState(NaN);
    expect(listener).not.toHaveBeenCalled();
  });
});

describe("subscribe", () => {
  it("calls listeners in the order first added; a second add changes nothing", () => {
    const store = makeCounter();
    const calls: string[] = [];
    const first = () => calls.push("first");
    const second = () => calls.push("second");
    const unsubscribeFirst = store.subscribe(first);
    store.subscribe(second);
    store.subscribe(first);
    store.setState({ count: 1 });
    expect(calls).toEqual(["first", "second"]);

    unsubscribeFirst();
    store.setState({ count: 2 });
    expect(calls).toEqual(["first", "second", "second"]);
  });

  it("keeps the creator's state as the initial state", () => {
    const store = makeCounter();
    const initial = store.getState();
    store.setState({ count: 3 });
    expect(store.getInitialState()).toBe(initial);
  });

  it("gives the creator setState, getState and the store", () => {
    const store = createStore<{ n: number; bump: () => void }>((set, get, api) => ({
      n: 0,
      bump: () => set({ n: get().n + api.getState().n + 1 }),
    }));
    store.getState().bump();
    store.getState().bump();
    expect(store.getState().n).toBe(3);
  });
});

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
