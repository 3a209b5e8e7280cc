// The store primitive: one record of data fields and the operations that change them, with
// listeners. It knows nothing of the view layer; `useStore.ts` binds it to components.

export type SetState<S> = (partial: S | Partial<S> | ((state: S) => S | Partial<S>), replace?: boolean) => void;
export type GetState<S> = () => S;
export type Listener<S> = (state: S, previous: S) => void;

export interface StoreApi<S> {
  getState: GetState<S>;
  setState: SetState<S>;
  subscribe: (listener: Listener<S>) => () => void;
  getInitialState: () => S;
}

export type StateCreator<S> = (setState: SetState<S>, getState: GetState<S>, store: StoreApi<S>) => S;

function isScalar(value: unknown): boolean {
  return value === null || (typeof value !== "object" && typeof value !== "function");
}

export function createStore<S>(creator: StateCreator<S>): StoreApi<S> {
  let state: S;
  // A Set keeps first-insertion order and ignores a listener added twice.
  const listeners = new Set<Listener<S>>();

  const getState: GetState<S> = () => state;

  const setState: SetState<S> = (partial, replace) => {
    const next = typeof partial === "function" ? (partial as (s: S) => S | Partial<S>)(state) : partial;
    if (Object.is(next, state)) return;
    const previous = state;
    state = (replace ?? isScalar(next)) ? (next as S) : (Object.assign({}, state, next) as S);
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
  return api;
}
