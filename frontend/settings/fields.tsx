import { useLayoutEffect, useRef } from "preact/hooks";
import { numberEntry } from "./numberEntry";
import { settingsInputClass } from "./settingsConstants";

export function Checkbox(props: { checked: boolean; onToggle: (checked: boolean) => void }) {
  return (
    <input type="checkbox" checked={props.checked} onChange={(event) => props.onToggle(event.currentTarget.checked)} />
  );
}

export function TextField(props: { value: string; placeholder?: string; onWrite: (text: string) => void }) {
  return (
    <input
      type="text"
      class={settingsInputClass}
      value={props.value}
      placeholder={props.placeholder}
      onInput={(event) => props.onWrite(event.currentTarget.value)}
    />
  );
}

export interface NumberFieldProps {
  /** The stored value, which the field shows. */
  value: number;
  /** Written for an empty, invalid or zero entry. */
  fallback: number;
  min: number;
  max: number;
  onWrite: (value: number) => void;
}

/**
 * A number input over a stored value. Every keystroke writes (`numberEntry`), but while the field
 * has the focus it shows exactly what the user typed, an emptied field staying empty: the browser
 * keeps its own text, so a "-" or "0." on the way to "-3" or "0.5" is not replaced under the caret.
 * Without the focus, and as soon as it leaves, the field shows the stored value.
 */
export function NumberField({ value, fallback, min, max, onWrite }: NumberFieldProps) {
  const input = useRef<HTMLInputElement>(null);
  const showStored = (field: HTMLInputElement) => {
    if (field.value !== String(value)) field.value = String(value);
  };
  useLayoutEffect(() => {
    const field = input.current;
    if (field && field.ownerDocument.activeElement !== field) showStored(field);
  });
  return (
    <input
      ref={input}
      type="number"
      class={settingsInputClass}
      min={min}
      max={max}
      onInput={(event) => onWrite(numberEntry(event.currentTarget.value, fallback))}
      onBlur={(event) => showStored(event.currentTarget)}
    />
  );
}
