export interface OverlaySettings {
  /** Outer left edge in physical pixels; negative: not placed yet. */
  x: number;
  /** Outer top edge in physical pixels; negative: not placed yet. */
  y: number;
  scale: number;
  alwaysOnTop: boolean;
  clickThrough: boolean;
  showSpeechBubble: boolean;
}

export interface PomodoroSettings {
  focusMinutes: number;
  breakMinutes: number;
  longBreakMinutes: number;
  cyclesBeforeLongBreak: number;
  autoStartBreak: boolean;
  autoStartFocus: boolean;
}

export interface AiSettings {
  provider: string;
  enableChatHistory: boolean;
}

export interface PrivacySettings {
  storeChatHistory: boolean;
  storeUsageStats: boolean;
  allowSystemActivityDetection: boolean;
}

/** The user's choices, stored whole under "settings" in settings.json. */
export interface SettingsRecord {
  version: string;
  characterId: string;
  characterName: string;
  pinnedMessage: string;
  showPinnedMessage: boolean;
  overlay: OverlaySettings;
  pomodoro: PomodoroSettings;
  ai: AiSettings;
  privacy: PrivacySettings;
}

/** A change of the settings: any fields, groups with any of their fields; null keeps the value. */
export type SettingsPatch = {
  [K in keyof SettingsRecord]?:
    (SettingsRecord[K] extends object ? Partial<SettingsRecord[K]> : SettingsRecord[K]) | null;
};

export const defaultSettings: SettingsRecord = {
  version: "0.1.0",
  characterId: "tovu",
  characterName: "Tovu",
  pinnedMessage: "",
  showPinnedMessage: false,
  overlay: {
    x: -1,
    y: -1,
    scale: 1,
    alwaysOnTop: true,
    clickThrough: false,
    showSpeechBubble: true,
  },
  pomodoro: {
    focusMinutes: 25,
    breakMinutes: 5,
    longBreakMinutes: 15,
    cyclesBeforeLongBreak: 4,
    autoStartBreak: true,
    autoStartFocus: false,
  },
  ai: {
    provider: "openai",
    enableChatHistory: true,
  },
  privacy: {
    storeChatHistory: true,
    storeUsageStats: true,
    allowSystemActivityDetection: false,
  },
};
