export {
  newChatMessage,
  takeStoredMessages,
  type ChatMessage,
  type ChatRole,
  type StoredMessages,
} from "./chatMessage";
export { chatRequestBody, readChatAnswer, requestTurns, spokenLine, type ChatRequestBody } from "./chatExchange";
export {
  chatFileName,
  chatKey,
  chatStore,
  saveChatHistory,
  setChatCharacter,
  type ChatCharacter,
  type ChatStore,
  type ChatStoreState,
} from "./chatStore";
export { buildSystemPrompt, systemPromptTemplate } from "./systemPrompt";
export { quickPrompts, type QuickPrompt } from "./quickPrompts";
export { ChatPanel, type ChatPanelProps } from "./ChatPanel";
