import type { CharacterState } from "./manifest";

/** What a reaction says when its caller gives no text. States not listed say nothing. */
export const reactionLines: Readonly<Partial<Record<CharacterState, readonly string[]>>> = Object.freeze(
  Object.assign(Object.create(null) as object, {
    click_react: ["앗, 간지러워요!", "네, 부르셨어요?", "무엇을 도와드릴까요?"],
    focus: ["같이 집중해요!", "방해 없이 지켜드릴게요."],
    break: ["잠깐 쉬어가요. 물 한 잔 어때요?", "눈도 쉬어야 해요. 먼 곳을 바라봐요."],
    cheering: ["잘하고 있어요!", "오늘도 멋져요!"],
    sleepy: ["조용하네요... 저도 잠깐 쉴게요.", "Zzz..."],
  }),
);

/** One of the state's lines, chosen uniformly at random; null for a state without lines. */
export function pickReactionLine(state: string): string | null {
  if (!Object.hasOwn(reactionLines, state)) return null;
  const lines = reactionLines[state as CharacterState] ?? [];
  return lines[Math.floor(Math.random() * lines.length)] ?? null;
}
