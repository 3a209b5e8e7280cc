import { settingsStore } from "../foundation";
import { sectionHeadingClass } from "./settingsConstants";

export function AboutSection() {
  // The settings record's own version, as stored (0.1.0 on a fresh install).
  const version = settingsStore((state) => state.settings.version);
  return (
    <section class="max-w-md space-y-2 text-sm text-slate-600">
      <h2 class={sectionHeadingClass}>Tovu</h2>
      <p>{`버전 ${version}`}</p>
      <p>컴퓨터 안에 사는 AI 데스크톱 작업 파트너. 집중, 휴식, 일정, 짧은 대화를 함께해요.</p>
    </section>
  );
}
