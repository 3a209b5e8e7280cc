// Sizes and times of the overlay window.

/** Idle time after which the sleep check puts the character to sleep. */
export const sleepAfterMs = 300 * 1000;
/** Logical pixels: the character column, and the window's width while the chat is closed. */
export const characterColumnWidth = 360;
/** Logical pixels: the window's height at all times. */
export const overlayHeight = 600;
/** Logical pixels added to the window's width while the chat panel is docked. */
export const chatPanelWidth = 340;

/** Width over height of every pose image (1024 x 1536): the character box is as wide as its pose. */
export const poseAspect = 1024 / 1536;

/** A move is saved this long after the last one. */
export const moveSaveDelayMs = 500;
export const sleepCheckIntervalMs = 10_000;
export const alarmPollIntervalMs = 5_000;
/** Every wait of the blink loop lies in [blinkMinWaitMs, blinkMinWaitMs + blinkWaitSpreadMs). */
export const blinkMinWaitMs = 5_000;
export const blinkWaitSpreadMs = 5_000;
export const blinkMs = 220;

export const greetingMs = 2500;
export const greetingLine = "안녕하세요! 오늘도 함께해요 ✨";

/** Least time between two hover reactions. */
export const hoverSpacingMs = 30_000;
export const hoverReactionMs = 1200;
/** A press becomes a drag once the pointer is farther than this from the press point (CSS px). */
export const dragThresholdPx = 5;
export const draggingReactionMs = 900;
export const clickReactionMs = 2000;
