import { useEffect, useRef, useState } from "preact/hooks";
import { alarmStore, describeRepeat, type Alarm } from "../alarms";
import { sectionHeadingClass } from "./settingsConstants";

/** A store change started from the list; a failed write is not shown. */
function dropFailure(written: Promise<void>): void {
  written.catch(() => {});
}

function AlarmRow(props: { alarm: Alarm; onEdit: (alarm: Alarm) => void }) {
  const { alarm, onEdit } = props;
  const off = !alarm.enabled;
  return (
    <li class="flex items-center justify-between rounded-lg border border-slate-200 bg-white px-3 py-2 text-sm">
      <div class="flex min-w-0 items-center gap-3">
        <input
          type="checkbox"
          checked={alarm.enabled}
          onChange={() => dropFailure(alarmStore.getState().toggle(alarm.id))}
        />
        <button
          type="button"
          class={`min-w-0 text-left ${off ? "text-slate-400 line-through" : ""}`}
          onClick={() => onEdit(alarm)}
        >
          <span class="font-mono text-base font-semibold">{alarm.time}</span>
          {alarm.message !== "" && <span class="ml-2">{alarm.message}</span>}
          <span class="ml-2 text-xs text-slate-400">{describeRepeat(alarm)}</span>
        </button>
      </div>
      <div class="flex items-center gap-3">
        <button type="button" class="text-xs text-indigo-400 hover:text-indigo-600" onClick={() => onEdit(alarm)}>
          수정
        </button>
        <button
          type="button"
          class="text-xs text-rose-400 hover:text-rose-600"
          onClick={() => dropFailure(alarmStore.getState().remove(alarm.id))}
        >
          삭제
        </button>
      </div>
    </li>
  );
}

/**
 * Rows drawn when the tab is shown, and drawn again each time the end of the list comes near the
 * view: a list of a thousand alarms opens as fast as a short one.
 */
export const rowsPerBatch = 30;

/** The next batch of rows, asked for while `end` is in or near the view. */
function useNextBatch(end: { current: Element | null }, shown: number, more: boolean, next: () => void) {
  useEffect(() => {
    const element = end.current;
    if (!more || !element) return;
    // Made anew for each batch: a new observer reports at once whether the end is still in view.
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) next();
      },
      { rootMargin: "200px" },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [shown, more]);
}

export function AlarmsSection(props: { onAdd: () => void; onEdit: (alarm: Alarm) => void }) {
  const alarms = alarmStore((state) => state.alarms);
  const [shown, setShown] = useState(rowsPerBatch);
  const end = useRef<HTMLLIElement>(null);
  const more = alarms.length > shown;
  useNextBatch(end, shown, more, () => setShown((count) => count + rowsPerBatch));
  return (
    <section class="max-w-lg">
      <div class="mb-3 flex items-center justify-between">
        <h2 class={sectionHeadingClass}>알람</h2>
        <button
          type="button"
          class="rounded-lg bg-indigo-500 px-3 py-1.5 text-sm text-white hover:bg-indigo-600"
          onClick={props.onAdd}
        >
          ＋ 알람 추가
        </button>
      </div>
      {alarms.length === 0 ? (
        <p class="text-sm text-slate-400">등록된 알람이 없어요. ＋ 버튼으로 추가해보세요.</p>
      ) : (
        <ul class="space-y-2">
          {alarms.slice(0, shown).map((alarm) => (
            <AlarmRow key={alarm.id} alarm={alarm} onEdit={props.onEdit} />
          ))}
          {more && <li ref={end} aria-hidden="true" class="h-px" data-part="alarms-more" />}
        </ul>
      )}
    </section>
  );
}
