import { authStore } from "../account";
import { settingsStore } from "../foundation";
import { Checkbox } from "./fields";
import { deleteChatHistory } from "./deleteAllData";
import { creditConfig, rowButtonClass, sectionHeadingClass } from "./settingsConstants";
import { SettingsRow } from "./SettingsRow";
import { writeSettings } from "./writeSettings";

/** The balance as the AI tab shows it: grouped digits in the engine's default locale, "—" while unknown. */
export function creditText(credits: number | null): string {
  return typeof credits === "number" ? credits.toLocaleString() : "—";
}

export function AiSection() {
  const credits = authStore((state) => state.credits);
  const storeChatHistory = settingsStore((state) => state.settings.privacy.storeChatHistory);
  return (
    <section class="max-w-md">
      <h2 class={`mb-3 ${sectionHeadingClass}`}>AI</h2>
      <p class="mb-3 text-xs text-slate-400">대화는 크레딧으로 이용해요. 별도의 API 키는 필요 없어요.</p>
      <div class="mb-4 rounded-xl border border-indigo-100 bg-indigo-50/60 px-4 py-3">
        <div class="flex items-center justify-between">
          <span class="text-sm font-medium text-indigo-700">남은 크레딧</span>
          <span class="font-mono text-lg font-bold text-indigo-600">{creditText(credits)}</span>
        </div>
        <p class="mt-1 text-xs leading-relaxed text-slate-500">
          {`메시지 1회에 ${creditConfig.costPerMessage}크레딧이 사용돼요. 크레딧 충전 기능은 곧 제공될 예정이에요.`}
        </p>
      </div>
      <SettingsRow label="대화 기록 저장">
        <Checkbox
          checked={storeChatHistory}
          onToggle={(checked) => writeSettings({ privacy: { storeChatHistory: checked } })}
        />
      </SettingsRow>
      <SettingsRow label="대화 기록 삭제">
        <button type="button" class={rowButtonClass} onClick={deleteChatHistory}>
          삭제
        </button>
      </SettingsRow>
    </section>
  );
}
