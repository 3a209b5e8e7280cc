/// <reference types="vite/client" />

// Set at build time from the CMake cache variable TOVU_WEB_BASE_URL.
declare const __TOVU_WEB_BASE_URL__: string;
