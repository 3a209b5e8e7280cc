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

export function AlarmsSection(props: { onAdd: () => void; onEdit: (alarm: Alarm) => void }) {
  const alarms = alarmStore((state) => state.alarms);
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
          {alarms.map((alarm) => (
            <AlarmRow key={alarm.id} alarm={alarm} onEdit={props.onEdit} />
          ))}
        </ul>
      )}
    </section>
  );
}
