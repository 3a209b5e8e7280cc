import { useEffect, useState } from "preact/hooks";
import { authStore } from "../account";
import { AlarmEditor, alarmStore, type Alarm } from "../alarms";
import { focusTimerStore } from "../focus";
import { ErrorBoundary, settingsStore } from "../foundation";
import { AboutSection } from "./AboutSection";
import { AiSection } from "./AiSection";
import { AlarmsSection } from "./AlarmsSection";
import { CharacterSection } from "./CharacterSection";
import { deleteAllData } from "./deleteAllData";
import { FocusTimerSection } from "./FocusTimerSection";
import { GeneralSection } from "./GeneralSection";
import { settingsTabs, type SettingsTab } from "./settingsConstants";

/** Nothing, a new alarm, or the alarm being edited. */
type EditorTarget = null | "new" | Alarm;

const tabButtonClass = "w-full rounded-lg px-3 py-2 text-left text-sm";
const selectedTabClass = "bg-indigo-50 font-semibold text-indigo-600";
const otherTabClass = "text-slate-600 hover:bg-slate-50";

/** Starts this window's copies of the stores; none is waited for and a failure is not shown. */
function startStores(): void {
  const started = [
    settingsStore.getState().init(),
    alarmStore.getState().init(),
    focusTimerStore.getState().init(),
    authStore.getState().init(),
  ];
  for (const init of started) init.catch(() => {});
}

/** The screen of the settings window: a column of tabs and the chosen tab's section. */
export function SettingsWindow() {
  const loaded = settingsStore((state) => state.loaded);
  const [selected, setSelected] = useState<SettingsTab>("General");
  const [editorTarget, setEditorTarget] = useState<EditorTarget>(null);

  useEffect(startStores, []);

  const choose = (tab: SettingsTab) => {
    if (tab === selected) return;
    setSelected(tab);
    // The balance is asked for each time the AI tab is chosen, and at no other time.
    if (tab === "AI") void authStore.getState().refreshCredits();
  };

  if (!loaded) {
    return (
      <div data-screen="settings" class="p-8 text-sm text-slate-400">
        불러오는 중…
      </div>
    );
  }

  return (
    <div data-screen="settings" class="flex h-screen">
      <nav class="w-44 shrink-0 border-r border-slate-200 bg-white p-3">
        <div class="mb-4 px-2 text-lg font-bold text-indigo-600">Tovu 설정</div>
        <div class="flex flex-col gap-1">
          {settingsTabs.map((tab) => (
            <button
              key={tab}
              type="button"
              aria-current={tab === selected ? "page" : undefined}
              class={`${tabButtonClass} ${tab === selected ? selectedTabClass : otherTabClass}`}
              onClick={() => choose(tab)}
            >
              {tab}
            </button>
          ))}
        </div>
      </nav>
      <main class="min-w-0 flex-1 overflow-y-auto p-6">
        {/* A section that fails to draw takes only itself down; choosing its tab again tries anew. */}
        <ErrorBoundary key={selected} name={`settings ${selected}`}>
          {selected === "General" && <GeneralSection onDeleteAll={deleteAllData} />}
          {selected === "Character" && <CharacterSection />}
          {selected === "Focus Timer" && <FocusTimerSection />}
          {selected === "Alarms" && (
            <AlarmsSection onAdd={() => setEditorTarget("new")} onEdit={(alarm) => setEditorTarget(alarm)} />
          )}
          {selected === "AI" && <AiSection />}
          {selected === "About" && <AboutSection />}
        </ErrorBoundary>
      </main>
      {editorTarget !== null && (
        // An editor that fails to draw closes, so that the list and its buttons stay usable.
        <ErrorBoundary name="alarm editor" onError={() => setEditorTarget(null)}>
          <AlarmEditor alarm={editorTarget === "new" ? null : editorTarget} onClose={() => setEditorTarget(null)} />
        </ErrorBoundary>
      )}
    </div>
  );
}
