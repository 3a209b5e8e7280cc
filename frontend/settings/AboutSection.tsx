import { sectionHeadingClass } from "./settingsConstants";

/** The program's version, set by the build. */
export const programVersion: string = __TOVU_VERSION__;

export function AboutSection() {
  return (
    <section class="max-w-md space-y-2 text-sm text-slate-600">
      <h2 class={sectionHeadingClass}>Tovu</h2>
      <p>{`버전 ${programVersion}`}</p>
      <p>컴퓨터 안에 사는 AI 데스크톱 작업 파트너. 집중, 휴식, 일정, 짧은 대화를 함께해요.</p>
    </section>
  );
}
