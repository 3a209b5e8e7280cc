import { settingsStore } from "../foundation";
import { Checkbox } from "./fields";
import { dangerButtonClass, rowButtonClass, sectionHeadingClass } from "./settingsConstants";
import { SettingsRow } from "./SettingsRow";
import { writeSettings } from "./writeSettings";

export function GeneralSection(props: { onDeleteAll: () => void }) {
  const overlay = settingsStore((state) => state.settings.overlay);
  return (
    <section class="max-w-md">
      <h2 class={`mb-3 ${sectionHeadingClass}`}>일반</h2>
      <SettingsRow label="항상 위에 표시">
        <Checkbox
          checked={overlay.alwaysOnTop}
          onToggle={(alwaysOnTop) => writeSettings({ overlay: { alwaysOnTop } })}
        />
      </SettingsRow>
      <SettingsRow label="클릭 통과 모드 (캐릭터 클릭 불가)">
        <Checkbox
          checked={overlay.clickThrough}
          onToggle={(clickThrough) => writeSettings({ overlay: { clickThrough } })}
        />
      </SettingsRow>
      <SettingsRow label="캐릭터 위치 초기화">
        <button type="button" class={rowButtonClass} onClick={() => writeSettings({ overlay: { x: -1, y: -1 } })}>
          초기화
        </button>
      </SettingsRow>
      <SettingsRow label="모든 데이터 삭제">
        <button type="button" class={dangerButtonClass} onClick={props.onDeleteAll}>
          전체 삭제
        </button>
      </SettingsRow>
    </section>
  );
}
