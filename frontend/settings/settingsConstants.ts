/** The tabs of the settings window, in the order of the navigation column. */
export const settingsTabs = ["General", "Character", "Focus Timer", "Alarms", "AI", "About"] as const;

export type SettingsTab = (typeof settingsTabs)[number];

/** What the chat costs, as the AI tab explains it. */
export const creditConfig = {
  /** Credits one chat message costs. */
  costPerMessage: 1,
} as const;

/** The common look of the settings window's text and number inputs. */
export const settingsInputClass =
  "w-52 rounded-lg border border-slate-300 bg-white px-2.5 py-1.5 text-sm outline-none focus:border-indigo-400";

/** The outlined button of a row ("초기화", "삭제"). */
export const rowButtonClass = "rounded-lg border border-slate-300 px-3 py-1.5 text-sm text-slate-600 hover:bg-slate-50";

/** The outlined button of a row that destroys data ("전체 삭제"). */
export const dangerButtonClass = "rounded-lg border border-rose-300 px-3 py-1.5 text-sm text-rose-600 hover:bg-rose-50";

/** A section's heading. */
export const sectionHeadingClass = "text-base font-semibold text-slate-800";
