import { describe, expect, it, vi } from "vitest";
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
