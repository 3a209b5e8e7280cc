import type { ComponentChildren } from "preact";

export interface SettingsRowProps {
  /** The row's text, on the left. */
  label: string;
  /** The control, on the right. */
  children: ComponentChildren;
}

/**
 * One line of a section: its text on the left, its control on the right. The whole row is the
 * control's label, so a click on the text acts on the control (flips a checkbox, focuses an input,
 * presses a button).
 */
export function SettingsRow({ label, children }: SettingsRowProps) {
  return (
    <label class="flex items-center justify-between gap-4 py-2">
      <span class="text-sm text-slate-600">{label}</span>
      {children}
    </label>
  );
}
