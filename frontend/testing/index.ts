// What the page tests (*.page.test.ts) share: the browser on a harness page and the probes that read it.
// For tests only; nothing the app builds imports it.
export { pageTest, type Box, type HarnessName, type PageTest, type PageTestOptions, type Pixels } from "./pageTest";
