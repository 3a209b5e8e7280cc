/** A chip under the chat's message list: it shows `label` and sends `prompt`. */
export interface QuickPrompt {
  label: string;
  prompt: string;
}

export const quickPrompts: readonly QuickPrompt[] = [
  { label: "오늘 할 일 정리", prompt: "오늘 해야 할 일을 정리하는 걸 도와줘. 우선순위를 물어봐줘." },
  { label: "집중 도와줘", prompt: "지금 집중이 잘 안 돼. 집중할 수 있는 팁을 짧게 알려줘." },
  { label: "오류 설명해줘", prompt: "방금 만난 오류 메시지를 설명해줄게. 원인과 해결 방향을 알려줘." },
  { label: "회고 작성해줘", prompt: "오늘 한 일을 바탕으로 간단한 회고를 작성하는 걸 도와줘." },
];
