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
 * A number input that shows the stored value. While the user types, an entry that already reads as
 * the stored number ("5." on the way to "5.5") is left alone; anything else (an emptied field, a 0
 * that wrote the default) shows the stored value again at once.
 */
export function NumberField({ value, fallback, min, max, onWrite }: NumberFieldProps) {
  const input = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => {
    const field = input.current;
    if (!field) return;
    if (field.value.trim() === "" || Number(field.value) !== value) field.value = String(value);
  });
  return (
    <input
      ref={input}
      type="number"
      class={settingsInputClass}
      min={min}
      max={max}
      onInput={(event) => onWrite(numberEntry(event.currentTarget.value, fallback))}
    />
  );
}
