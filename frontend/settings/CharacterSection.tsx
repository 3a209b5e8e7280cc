import { settingsStore } from "../foundation";
import { Checkbox, TextField } from "./fields";
import { sectionHeadingClass } from "./settingsConstants";
import { SettingsRow } from "./SettingsRow";
import { writeSettings } from "./writeSettings";

/** The size slider's ends and step: twelve positions, 60 % to 115 %. */
export const scaleRange = { min: 0.6, max: 1.15, step: 0.05 } as const;

export function CharacterSection() {
  const settings = settingsStore((state) => state.settings);
  const scale = settings.overlay.scale;
  return (
    <section class="max-w-md">
      <h2 class={`mb-3 ${sectionHeadingClass}`}>캐릭터</h2>
      <SettingsRow label="이름">
        <TextField value={settings.characterName} onWrite={(characterName) => writeSettings({ characterName })} />
      </SettingsRow>
      <SettingsRow label={`크기 (${Math.round(scale * 100)}%)`}>
        <input
          type="range"
          min={scaleRange.min}
          max={scaleRange.max}
          step={scaleRange.step}
          value={String(scale)}
          onInput={(event) => writeSettings({ overlay: { scale: Number(event.currentTarget.value) } })}
        />
      </SettingsRow>
      <SettingsRow label="고정 메시지">
        <TextField
          value={settings.pinnedMessage}
          placeholder="예: 오늘은 배포하는 날"
          onWrite={(pinnedMessage) => writeSettings({ pinnedMessage })}
        />
      </SettingsRow>
      <SettingsRow label="고정 메시지 표시">
        <Checkbox
          checked={settings.showPinnedMessage}
          onToggle={(showPinnedMessage) => writeSettings({ showPinnedMessage })}
        />
      </SettingsRow>
    </section>
  );
}
