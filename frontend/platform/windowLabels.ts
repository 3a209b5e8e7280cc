/** The labels of the shell's two windows, as its window definitions name them. */
export const mainWindowLabel = "main";
export const settingsWindowLabel = "settings";
