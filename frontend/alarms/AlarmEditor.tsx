import { useLayoutEffect, useRef, useState } from "preact/hooks";
import type { Alarm, AlarmFields, RepeatKind } from "./alarm";
import { alarmStore } from "./alarmStore";
import { pad2, todayLocalDate, weekdayNames } from "./alarmText";

export interface AlarmEditorProps {
  /** The alarm to edit, or null for a new one. */
  alarm: Alarm | null;
  /** Closes the dialog. */
  onClose: () => void;
}

const kinds: readonly { kind: RepeatKind; label: string }[] = [
  { kind: "once", label: "한 번" },
  { kind: "daily", label: "매일" },
  { kind: "weekly", label: "요일" },
  { kind: "date", label: "날짜" },
];

const hours = Array.from({ length: 24 }, (_, hour) => hour);
const minutes = Array.from({ length: 60 }, (_, minute) => minute);

interface EditorValues {
  hour: number;
  minute: number;
  message: string;
  kind: RepeatKind;
  weekdays: number[];
  date: string;
}

function openingValues(alarm: Alarm | null): EditorValues {
  const today = new Date().getDay();
  if (!alarm) {
    return { hour: 9, minute: 0, message: "", kind: "once", weekdays: [today], date: todayLocalDate() };
  }
  return {
    hour: Number(alarm.time.slice(0, 2)),
    minute: Number(alarm.time.slice(3, 5)),
    message: alarm.message ?? "",
    kind: alarm.repeat ?? "once",
    weekdays: alarm.weekdays ? [...alarm.weekdays] : [today],
    date: alarm.date ?? todayLocalDate(),
  };
}

/** The time as it is said: 오전 12시 5분 for 00:05, 오후 1시 30분 for 13:30. */
export function spokenTime(hour: number, minute: number): string {
  return `${hour < 12 ? "오전" : "오후"} ${hour % 12 === 0 ? 12 : hour % 12}시 ${minute}분`;
}

const fieldClass = "w-full rounded-lg border border-slate-300 px-3 py-2 text-sm outline-none focus:border-indigo-400";
const listClass =
  "h-44 w-16 rounded-lg border border-slate-200 text-center text-sm outline-none focus:border-indigo-400 [&>option]:py-1";

/** A captioned list box of seven visible rows; each entry shown with `pad2`. */
function NumberList(props: { caption: string; values: number[]; value: number; onChoose: (value: number) => void }) {
  return (
    <label class="flex flex-col items-center">
      <span class="mb-1 text-xs text-slate-400">{props.caption}</span>
      <select
        size={7}
        class={listClass}
        value={String(props.value)}
        onChange={(event) => props.onChoose(Number(event.currentTarget.value))}
      >
        {props.values.map((n) => (
          <option key={n} value={String(n)}>
            {pad2(n)}
          </option>
        ))}
      </select>
    </label>
  );
}

const focusable = "button:not([disabled]), input, select, textarea, [tabindex]:not([tabindex='-1'])";

/**
 * While the dialog is open the keyboard stays in it: it takes the focus when it opens (Tab then reaches
 * its first control), Tab and Shift+Tab go round its controls, and Escape closes it like 취소. When it
 * closes the focus goes back to where it was.
 */
function useModalKeys(dialog: { current: HTMLElement | null }, onClose: () => void) {
  const close = useRef(onClose);
  close.current = onClose;
  // A layout effect, so that the focus goes back at the close itself.
  useLayoutEffect(() => {
    const before = document.activeElement;
    dialog.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        close.current();
        return;
      }
      const card = dialog.current;
      if (event.key !== "Tab" || !card) return;
      const controls = [...card.querySelectorAll<HTMLElement>(focusable)];
      const first = controls[0];
      const last = controls[controls.length - 1];
      if (!first || !last) return;
      const at = document.activeElement;
      const inside = at instanceof Node && card.contains(at);
      if (event.shiftKey && (!inside || at === first || at === card)) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && (!inside || at === last)) {
        event.preventDefault();
        first.focus();
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      if (before instanceof HTMLElement && before.isConnected) before.focus();
    };
  }, []);
}

/** The dialog that adds a new alarm or edits one; it hands the fields to the alarm store. */
export function AlarmEditor({ alarm, onClose }: AlarmEditorProps) {
  const dialog = useRef<HTMLDivElement>(null);
  useModalKeys(dialog, onClose);
  const [opening] = useState(() => openingValues(alarm));
  const [hour, setHour] = useState(opening.hour);
  const [minute, setMinute] = useState(opening.minute);
  const [message, setMessage] = useState(opening.message);
  const [kind, setKind] = useState<RepeatKind>(opening.kind);
  const [weekdays, setWeekdays] = useState(opening.weekdays);
  const [date, setDate] = useState(opening.date);

  const incomplete = (kind === "weekly" && weekdays.length === 0) || (kind === "date" && date === "");

  const toggleWeekday = (day: number) =>
    setWeekdays((chosen) => (chosen.includes(day) ? chosen.filter((d) => d !== day) : [...chosen, day]));

  const save = () => {
    if (incomplete) return;
    const fields: AlarmFields = {
      time: `${pad2(hour)}:${pad2(minute)}`,
      message: message.trim(),
      repeat: kind,
      weekdays: kind === "weekly" ? [...weekdays].sort((a, b) => a - b) : undefined,
      date: kind === "date" ? date : undefined,
    };
    const store = alarmStore.getState();
    const written = alarm ? store.update(alarm.id, fields) : store.add(fields);
    // The list already holds the change; a failed write is not shown.
    written.catch(() => {});
    onClose();
  };

  return (
    <div class="fixed inset-0 z-50 flex items-center justify-center bg-black/30" onClick={onClose}>
      <div
        ref={dialog}
        role="dialog"
        aria-modal="true"
        aria-labelledby="alarm-editor-heading"
        tabIndex={-1}
        class="w-80 rounded-2xl bg-white p-5 shadow-xl outline-none"
        onClick={(event) => event.stopPropagation()}
      >
        <h2 id="alarm-editor-heading" class="mb-3 text-base font-semibold text-slate-800">
          {alarm ? "알람 수정" : "알람 추가"}
        </h2>

        <div class="text-center font-mono text-4xl font-bold text-indigo-600">{`${pad2(hour)}:${pad2(minute)}`}</div>
        <div class="mt-1 text-center text-sm text-slate-500">{spokenTime(hour, minute)}</div>

        <div class="mt-3 flex justify-center gap-3">
          <NumberList caption="시" values={hours} value={hour} onChoose={setHour} />
          <NumberList caption="분" values={minutes} value={minute} onChoose={setMinute} />
        </div>

        <input
          type="text"
          class={`mt-3 ${fieldClass}`}
          placeholder="메시지 (예: 회의 시작)"
          value={message}
          onInput={(event) => setMessage(event.currentTarget.value)}
        />

        <div class="mt-3 flex gap-2">
          {kinds.map(({ kind: k, label }) => (
            <button
              key={k}
              type="button"
              aria-pressed={kind === k}
              class={`flex-1 rounded-lg border py-1.5 text-sm ${
                kind === k
                  ? "border-indigo-400 bg-indigo-50 font-semibold text-indigo-600"
                  : "border-slate-200 text-slate-500"
              }`}
              onClick={() => setKind(k)}
            >
              {label}
            </button>
          ))}
        </div>

        {kind === "weekly" && (
          <div class="mt-3 flex justify-between">
            {weekdayNames.map((name, day) => {
              const chosen = weekdays.includes(day);
              return (
                <button
                  key={day}
                  type="button"
                  aria-pressed={chosen}
                  class={`h-8 w-8 rounded-full border text-xs ${
                    chosen
                      ? "border-indigo-400 bg-indigo-500 font-semibold text-white"
                      : "border-slate-200 text-slate-500"
                  }`}
                  onClick={() => toggleWeekday(day)}
                >
                  {name}
                </button>
              );
            })}
          </div>
        )}

        {kind === "date" && (
          <input
            type="date"
            aria-label="날짜"
            class={`mt-3 ${fieldClass}`}
            min={todayLocalDate()}
            value={date}
            onInput={(event) => setDate(event.currentTarget.value)}
          />
        )}

        <div class="flex justify-end gap-2 pt-4">
          <button
            type="button"
            class="rounded-lg px-4 py-2 text-sm text-slate-500 hover:bg-slate-100"
            onClick={onClose}
          >
            취소
          </button>
          <button
            type="button"
            class="rounded-lg bg-indigo-500 px-4 py-2 text-sm text-white hover:bg-indigo-600 disabled:opacity-50"
            disabled={incomplete}
            onClick={save}
          >
            저장
          </button>
        </div>
      </div>
    </div>
  );
}
