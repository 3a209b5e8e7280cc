import { useEffect, useReducer, useRef } from "preact/hooks";

export type SetState<S> = (partial: S | Partial<S> | ((state: S) => S | Partial<S>), replace?: boolean) => void;
export type GetState<S> = () => S;
export type Listener<S> = (state: S, previous: S) => void;

export interface StoreApi<S> {
  getState: GetState<S>;
  setState: SetState<S>;
  subscribe: (listener: Listener<S>) => () => void;
  getInitialState: () => S;
}

/** A store is also a view hook: `useX(selector)` renders again when the selected value changes. */
export interface Store<S> extends StoreApi<S> {
  (): S;
  <U>(selector: (state: S) => U): U;
}

export type StateCreator<S> = (setState: SetState<S>, getState: GetState<S>, store: StoreApi<S>) => S;

function isScalar(value: unknown): boolean {
  return value === null || (typeof value !== "object" && typeof value !== "function");
}

export function createStore<S>(creator: StateCreator<S>): Store<S> {
  let state: S;
  // A Set keeps first-insertion order and ignores a listener added twice.
  const listeners = new Set<Listener<S>>();

  const getState: GetState<S> = () => state;

  const setState: SetState<S> = (partial, replace) => {
    const next = typeof partial === "function" ? (partial as (s: S) => S | Partial<S>)(state) : partial;
    if (Object.is(next, state)) return;
    const previous = state;
    state =
      (replace ?? isScalar(next)) ? (next as S) : (Object.assign({}, state, next) as S);
    listeners.forEach((listener) => listener(state, previous));
  };

  const subscribe = (listener: Listener<S>) => {
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  };

  const api: StoreApi<S> = { getState, setState, subscribe, getInitialState: () => initialState };
  const initialState: S = (state = creator(setState, getState, api));

  function useBoundStore(): S;
  function useBoundStore<U>(selector: (state: S) => U): U;
  function useBoundStore<U>(selector?: (state: S) => U): U | S {
    const select = (selector ?? ((s: S) => s)) as (s: S) => U;
    const [, rerender] = useReducer((n: number) => n + 1, 0);
    const selected = select(state);
    const latest = useRef({ select, selected });
    latest.current = { select, selected };
    useEffect(() => {
      const check = () => {
        const { select: current, selected: shown } = latest.current;
        if (!Object.is(current(state), shown)) rerender(0);
      };
      const unsubscribe = subscribe(check);
      check(); // a change between render and subscription
      return unsubscribe;
    }, []);
    return selected;
  }

  return Object.assign(useBoundStore, api) as Store<S>;
}
