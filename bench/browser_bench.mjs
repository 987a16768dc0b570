// What the browser benchmarks share: the service and Chromium around a run, and the record of the
// page's long tasks.
import { launchBrowser, startService } from '../tests/e2e/harness.mjs';

// Runs `body({ service, browser })` against a fresh service and browser, then closes both and
// removes `folder`. A benchmark reports and never fails the build: an error is printed instead.
export async function withServiceAndBrowser(name, folder, body) {
  let service;
  let browser;
  try {
    service = await startService();
    browser = await launchBrowser();
    await body({ service, browser });
  } catch (error) {
    console.error(`${name} benchmark could not run: ${error.stack ?? error}`);
  } finally {
    await browser?.close();
    await service?.stop();
    folder.cleanup();
  }
}

// For `page.addInitScript`, before the page's own script: every long task of the page, in
// `window.__bench.longTasks`, and `window.__bench.painted` for a benchmark's own paint probe to set.
export function recordLongTasks() {
  window.__bench = { longTasks: [], painted: null };
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.__bench.longTasks.push({ start: entry.startTime, duration: entry.duration });
  }).observe({ type: 'longtask', buffered: true });
}
