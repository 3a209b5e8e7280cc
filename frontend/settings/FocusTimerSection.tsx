import { focusTimerStore } from "../focus";
import { defaultSettings, settingsStore, type PomodoroSettings } from "../foundation";
import { Checkbox, NumberField } from "./fields";
import { sectionHeadingClass } from "./settingsConstants";
import { SettingsRow } from "./SettingsRow";
import { writeSettings } from "./writeSettings";

type MinutesField = "focusMinutes" | "breakMinutes" | "longBreakMinutes" | "cyclesBeforeLongBreak";

const numberRows: readonly { field: MinutesField; label: string; min: number; max: number }[] = [
  { field: "focusMinutes", label: "집중 시간 (분)", min: 5, max: 120 },
  { field: "breakMinutes", label: "휴식 시간 (분)", min: 1, max: 60 },
  { field: "longBreakMinutes", label: "긴 휴식 시간 (분)", min: 5, max: 90 },
  { field: "cyclesBeforeLongBreak", label: "세트 수 (긴 휴식 전)", min: 1, max: 12 },
];

/** The day's tally as the note box says it: whole minutes, then the completed sets. */
export function tallyText(todayFocusSeconds: number, completedCycles: number): string {
  return `오늘 집중 ${Math.floor(todayFocusSeconds / 60)}분 · 완료 세트 ${completedCycles}개`;
}

export function FocusTimerSection() {
  const pomodoro = settingsStore((state) => state.settings.pomodoro);
  const todayFocusSeconds = focusTimerStore((state) => state.todayFocusSeconds);
  const completedCycles = focusTimerStore((state) => state.completedCycles);
  const writePomodoro = (patch: Partial<PomodoroSettings>) => writeSettings({ pomodoro: patch });
  return (
    <section class="max-w-md">
      <h2 class={`mb-3 ${sectionHeadingClass}`}>집중 타이머</h2>
      <div class="mb-3 rounded-lg bg-indigo-50 px-3 py-2 text-sm text-indigo-700">
        {tallyText(todayFocusSeconds, completedCycles)}
      </div>
      {numberRows.map(({ field, label, min, max }) => (
        <SettingsRow key={field} label={label}>
          <NumberField
            value={pomodoro[field]}
            fallback={defaultSettings.pomodoro[field]}
            min={min}
            max={max}
            onWrite={(value) => writePomodoro({ [field]: value })}
          />
        </SettingsRow>
      ))}
      <SettingsRow label="집중 후 휴식 자동 시작">
        <Checkbox checked={pomodoro.autoStartBreak} onToggle={(autoStartBreak) => writePomodoro({ autoStartBreak })} />
      </SettingsRow>
      <SettingsRow label="휴식 후 집중 자동 시작">
        <Checkbox checked={pomodoro.autoStartFocus} onToggle={(autoStartFocus) => writePomodoro({ autoStartFocus })} />
      </SettingsRow>
    </section>
  );
}
