#!/usr/bin/env node
// The folder sidebar on a folder of about 10 000 files: the service's own GET /api/tree time,
// and in the browser, measured in the same run: from the listing's arrival to the painted tree,
// switching the filter, opening a folder of 5 000 files, scrolling through it, and the longest
// main-thread task of each step. Each page figure is printed with its ratio to the service's
// listing time. Targets: the tree painted within 100 ms of the answer, no task over 50 ms while
// scrolling. Prints figures; never fails.
// Usage: node bench/tree_page_bench.mjs [rounds]   (default 3; SORVEL_BINARY selects the binary;
// needs tests/e2e's npm ci)
import { makeFolder, newPage } from '../tests/e2e/harness.mjs';
import { recordLongTasks, withServiceAndBrowser } from './browser_bench.mjs';

const BIG_FOLDER_FILES = 5000;
const FOLDERS = 49;
const FILES_PER_FOLDER = 100;
const SCROLL_STEP_PX = 600;

function treeFiles() {
  const files = {};
  for (let i = 0; i < BIG_FOLDER_FILES; i++) files[`big/note-${String(i).padStart(5, '0')}.md`] = '# n\n';
  for (let d = 0; d < FOLDERS; d++) {
    for (let f = 0; f < FILES_PER_FOLDER; f++) {
      const ext = f % 3 === 0 ? 'rs' : 'md';
      files[`dir-${String(d).padStart(2, '0')}/file-${f}.${ext}`] = '';
    }
  }
  return files;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const spread = (values) => `${Math.min(...values).toFixed(1)}–${Math.max(...values).toFixed(1)}`;

async function serviceListingMs(service, root) {
  const started = performance.now();
  const { status } = await service.api(`/api/tree?path=${encodeURIComponent(root)}`);
  if (status !== 200) throw new Error(`service answered ${status}`);
  return performance.now() - started;
}

// Before the page's script, after the long-task record: the first painted frame after the tree
// has rows.
function watchTreePaint() {
  const watch = () => {
    const body = document.getElementById('filetree-body');
    if (!body) return requestAnimationFrame(watch);
    new MutationObserver((_, observer) => {
      if (!body.querySelector('.ft-dir')) return;
      observer.disconnect();
      requestAnimationFrame(() => requestAnimationFrame(() => { window.__bench.painted = performance.now(); }));
    }).observe(body, { childList: true });
  };
  document.addEventListener('DOMContentLoaded', watch);
}

// Runs `action` in the page and answers the time to the next painted frame and the longest
// task in that span.
async function timedStep(page, action) {
  return page.evaluate(async (source) => {
    const start = performance.now();
    (0, eval)(source)();
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const end = performance.now();
    await new Promise((resolve) => setTimeout(resolve, 50));
    const longest = Math.max(0, ...window.__bench.longTasks.filter((t) => t.start >= start - 1).map((t) => t.duration));
    return { ms: end - start, longest };
  }, `(${action})`);
}

async function scrollThrough(page) {
  return page.evaluate(async (step) => {
    const scroller = document.getElementById('filetree');
    const start = performance.now();
    let frames = 0;
    while (scroller.scrollTop + scroller.clientHeight < scroller.scrollHeight - 2 && frames < 2000) {
      scroller.scrollTop += step;
      await new Promise((resolve) => requestAnimationFrame(resolve));
      frames += 1;
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
    const rows = document.querySelectorAll('#filetree-body .ft-file').length;
    const longest = Math.max(0, ...window.__bench.longTasks.filter((t) => t.start >= start).map((t) => t.duration));
    return { ms: performance.now() - start, frames, rows, longest };
  }, SCROLL_STEP_PX);
}

async function pageRound(browser, service, root) {
  const { page, context } = await newPage(browser, { viewport: { width: 1280, height: 800 } });
  await page.addInitScript(recordLongTasks);
  await page.addInitScript(watchTreePaint);
  await page.goto(service.pageUrl({ folder: root }));
  await page.waitForFunction(() => window.__bench.painted !== null, undefined, { timeout: 60_000 });
  const load = await page.evaluate(() => {
    const listing = performance.getEntriesByType('resource').find((entry) => entry.name.includes('/api/tree'));
    const longest = Math.max(0, ...window.__bench.longTasks.filter((t) => t.start >= listing.responseEnd - 1).map((t) => t.duration));
    return { answerToPaint: window.__bench.painted - listing.responseEnd, listing: listing.responseEnd - listing.requestStart, longest };
  });
  const filter = await timedStep(page, () => {
    document.getElementById('filetree-gear').click();
    document.querySelector('#filetree-menu [data-filter="all"]').click();
  });
  const expand = await timedStep(page, () => {
    document.querySelector('#filetree-body .ft-dir[data-path$="/big"]').click();
  });
  const scroll = await scrollThrough(page);
  await timedStep(page, () => {
    document.getElementById('filetree-gear').click();
    document.querySelector('#filetree-menu [data-filter="md"]').click();
  });
  await context.close();
  return { load, filter, expand, scroll };
}

const rounds = Number(process.argv[2] ?? 3);
const folder = makeFolder(treeFiles(), 'sorvel-tree-bench-');
await withServiceAndBrowser('tree page', folder, async ({ service, browser }) => {
  const serviceTimes = [];
  const results = [];
  await serviceListingMs(service, folder.root);
  // Service and page alternate, so both see the same load on a shared machine.
  for (let round = 0; round < rounds; round++) {
    serviceTimes.push(await serviceListingMs(service, folder.root));
    results.push(await pageRound(browser, service, folder.root));
  }
  const reference = median(serviceTimes);
  const line = (label, values, target) => {
    const m = median(values);
    console.log(`${label.padEnd(44)} ${m.toFixed(1).padStart(8)} ms  (${spread(values)})  ${(m / reference).toFixed(2)}× the listing${target ? `  target ${target}` : ''}`);
  };
  console.log(`folder: ${BIG_FOLDER_FILES + FOLDERS * FILES_PER_FOLDER} files in ${FOLDERS + 1} folders, ${rounds} rounds`);
  line('service GET /api/tree', serviceTimes);
  line('page: listing answer to painted tree', results.map((r) => r.load.answerToPaint), '< 100 ms');
  line('page: longest task after the answer', results.map((r) => r.load.longest));
  line('page: filter "all" to painted', results.map((r) => r.filter.ms));
  line('page: open 5 000-file folder to painted', results.map((r) => r.expand.ms));
  line('page: longest task opening it', results.map((r) => r.expand.longest));
  line('page: longest task scrolling to its end', results.map((r) => r.scroll.longest), '< 50 ms');
  console.log(`scrolled ${results[0].scroll.frames} frames, ${results[0].scroll.rows} file rows built at the end`);
});
