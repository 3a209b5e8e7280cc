// The view layer's side of a store: a Preact hook that renders again when the selected value changes.
import { useEffect, useReducer, useRef } from "preact/hooks";
import { createStore, type StateCreator, type StoreApi } from "./createStore";

/**
 * The selected value of `store`'s state; the component renders again whenever a later state gives a
 * selected value that is not the same value (Object.is) as the one it rendered.
 */
export function useStore<S>(store: StoreApi<S>): S;
export function useStore<S, U>(store: StoreApi<S>, selector: (state: S) => U): U;
export function useStore<S, U>(store: StoreApi<S>, selector?: (state: S) => U): U | S {
  const select = (selector ?? ((s: S) => s)) as (s: S) => U;
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  const selected = select(store.getState());
  const latest = useRef({ select, selected });
  latest.current = { select, selected };
  useEffect(() => {
    const check = () => {
      const { select: current, selected: shown } = latest.current;
      if (!Object.is(current(store.getState()), shown)) rerender(0);
    };
    const unsubscribe = store.subscribe(check);
    check(); // a change between render and subscription
    return unsubscribe;
  }, [store]);
  return selected;
}

/** A store that is also its own view hook: `useX(selector)` is `useStore(useX, selector)`. */
export interface Store<S> extends StoreApi<S> {
  (): S;
  <U>(selector: (state: S) => U): U;
}

/** Gives `store` its view hook. */
export function withSelectorHook<S>(store: StoreApi<S>): Store<S> {
  function useBoundStore(): S;
  function useBoundStore<U>(selector: (state: S) => U): U;
  function useBoundStore<U>(selector?: (state: S) => U): U | S {
    return useStore(store, (selector ?? ((s: S) => s)) as (s: S) => U | S);
  }
  return Object.assign(useBoundStore, store) as Store<S>;
}

/** `createStore` and its view hook in one step: what the front end's stores are made with. */
export function createViewStore<S>(creator: StateCreator<S>): Store<S> {
  return withSelectorHook(createStore(creator));
}
