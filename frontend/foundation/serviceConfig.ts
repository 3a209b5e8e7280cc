export interface ServiceConfig {
  /** The web service's base address, without a trailing slash; endpoint paths are appended to it. */
  readonly webBaseUrl: string;
}

// Set by the build (TOVU_WEB_BASE_URL); the page's content-security policy allows connections to it.
export const serviceConfig: ServiceConfig = Object.freeze({ webBaseUrl: __TOVU_WEB_BASE_URL__ });
