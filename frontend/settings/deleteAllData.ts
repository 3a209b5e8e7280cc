import { chatStore } from "../chat";
import { focusTimerStore, statsFileName } from "../focus";
import { loadKeyValueFile, settingsStore } from "../foundation";

/** The question asked before everything is deleted. */
export const deleteAllQuestion = "설정, 통계, 채팅 기록을 모두 삭제할까요?";

/** Empties stats.json; this window's tally follows at once. */
async function clearStats(): Promise<void> {
  const stats = await loadKeyValueFile(statsFileName);
  await stats.clear();
  await stats.save();
  focusTimerStore.setState({ todayFocusSeconds: 0, completedCycles: 0 });
}

/**
 * Asks first, then deletes the settings, the focus statistics and the stored chat history: started
 * in that order, none waiting for the others. Alarms and the sign-in record stay. Failures are not
 * shown.
 */
export function deleteAllData(): void {
  if (!window.confirm(deleteAllQuestion)) return;
  settingsStore
    .getState()
    .resetAll()
    .catch(() => {});
  clearStats().catch(() => {});
  deleteChatHistory();
}

/** Deletes the stored conversation (the overlay's follows); a failure is not shown. */
export function deleteChatHistory(): void {
  chatStore
    .getState()
    .clear()
    .catch(() => {});
}
