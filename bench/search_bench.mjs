#!/usr/bin/env node
// The search bar on a 10 MB document with about 11 000 finds, some of them across formatting:
// from the query's input event to the first frame showing a highlighted find, to the full count,
// the longest main-thread task on the way, and the time the close button takes to put the article
// back; with the view at the top and in the middle of the document. Then, from the middle, the
// longest task while the query is typed a character at a time, and while Enter steps through the
// finds (with the reading position recorded after each jump). The reference, measured in the
// same page between the runs, is reading the article's whole text once and counting the query in
// it, lowered, in one task.
// Targets: no task over 50 ms; the first find shown within a frame or two.
// Prints figures; never fails.
// Usage: node bench/search_bench.mjs [MB]   (default 10; SORVEL_BINARY selects the binary; needs
// tests/e2e's npm ci)
import { writeFileSync } from 'node:fs';
import { makeFolder, newPage } from '../tests/e2e/harness.mjs';
import { recordLongTasks, withServiceAndBrowser } from './browser_bench.mjs';
import { documentOfSize } from './notes_document.mjs';

// Each section's heading is "第 n 节：测量与 *记录*": one find per section, split by the emphasis.
const QUERY = '与 记录';
const ROUNDS = 3;
// A quick typist; Enter pressed at a reading pace.
const KEY_INTERVAL_MS = 120;
const STEP_INTERVAL_MS = 300;
const STEPS = 6;
// Long enough for the reading position to be recorded after the last jump.
const AFTER_STEPS_MS = 900;
// A jump into the document is followed by its own work (the boxes come into view, formulas are
// typeset, the reading position is recorded); a search starts once the view has settled, as a
// reader's would, so that the figures are the search's own.
const SETTLE_MS = 1500;
// The article counts as fully inserted once it has not grown for this long.
const SETTLED_MS = 1500;

async function waitForWholeArticle(page) {
  await page.waitForFunction(() => document.getElementById('article').childElementCount > 0, undefined, { timeout: 60_000 });
  let last = -1;
  for (let i = 0; i < 240; i++) {
    const size = await page.evaluate(() => document.getElementById('article').getElementsByTagName('*').length);
    if (size === last) return;
    last = size;
    await page.waitForTimeout(SETTLED_MS / 3);
  }
}

// One search in the page, timed there.
function searchOnce([query, where, settleMs]) {
  const main = document.getElementById('main');
  main.style.scrollBehavior = 'auto';
  main.scrollTop = where === 'middle' ? (main.scrollHeight - main.clientHeight) / 2 : 0;
  const input = document.getElementById('search-input');
  const count = document.getElementById('search-count');
  return new Promise((resolve) => {
    setTimeout(() => {
      const tasksBefore = window.__bench.longTasks.length;
      const start = performance.now();
      input.value = query;
      input.dispatchEvent(new Event('input'));
      let first = null;
      const tick = () => {
        const now = performance.now();
        if (first === null && document.querySelector('mark.sorvel-hit-current')) first = now - start;
        if (count.textContent.endsWith('…')) {
          requestAnimationFrame(tick);
          return;
        }
        // Long tasks are reported a little after they end.
        setTimeout(() => {
          const tasks = window.__bench.longTasks.slice(tasksBefore);
          resolve({ first, full: now - start, longest: Math.max(0, ...tasks.map((t) => t.duration)), count: count.textContent });
        }, 100);
      };
      requestAnimationFrame(tick);
    }, settleMs);
  });
}

// The query typed a character at a time from the middle of the document, then Enter pressed a few
// times: the longest task of each part, timed in the page.
function typeAndStep([query, keyMs, stepMs, steps, afterMs, settleMs]) {
  const main = document.getElementById('main');
  main.style.scrollBehavior = 'auto';
  main.scrollTop = (main.scrollHeight - main.clientHeight) / 2;
  const input = document.getElementById('search-input');
  const count = document.getElementById('search-count');
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const longestSince = (index) => Math.max(0, ...window.__bench.longTasks.slice(index).map((t) => t.duration));
  return (async () => {
    await pause(settleMs);
    let tasks = window.__bench.longTasks.length;
    for (let i = 1; i <= query.length; i++) {
      input.value = query.slice(0, i);
      input.dispatchEvent(new Event('input'));
      await pause(keyMs);
    }
    for (let i = 0; i < 600 && count.textContent.endsWith('…'); i++) await pause(50);
    await pause(100);
    const typing = longestSince(tasks);
    tasks = window.__bench.longTasks.length;
    for (let i = 0; i < steps; i++) {
      input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      await pause(stepMs);
    }
    await pause(afterMs);
    return { typing, stepping: longestSince(tasks), count: count.textContent };
  })();
}

// The article's HTML before any search is kept in the page as window.__before.
function closeAndCompare() {
  const started = performance.now();
  document.getElementById('search-close').click();
  const closeMs = performance.now() - started;
  return { closeMs, restored: document.getElementById('article').innerHTML === window.__before };
}

function reference(query) {
  const started = performance.now();
  const text = document.getElementById('article').textContent.toLowerCase();
  let finds = 0;
  for (let at = text.indexOf(query); at !== -1; at = text.indexOf(query, at + query.length)) finds += 1;
  return { ms: performance.now() - started, finds };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const spread = (values) => `${Math.min(...values).toFixed(0)}–${Math.max(...values).toFixed(0)}`;

async function main() {
  const megabytes = Number(process.argv[2] ?? 10);
  const folder = makeFolder();
  await withServiceAndBrowser('search', folder, async ({ service, browser }) => {
    const path = folder.path('search-bench.md');
    writeFileSync(path, documentOfSize(megabytes * 1024 * 1024));
    const { page, context } = await newPage(browser, { viewport: { width: 1280, height: 800 } });
    await page.addInitScript(recordLongTasks);
    await page.goto(service.pageUrl({ file: path }));
    await waitForWholeArticle(page);
    const before = await page.evaluate(() => {
      window.__before = document.getElementById('article').innerHTML;
      return window.__before.length;
    });
    await page.keyboard.press('Control+f');
    console.log(`search "${QUERY}" in a ${megabytes} MB document (${(before / 1e6).toFixed(1)} MB of HTML), ${ROUNDS} rounds`);
    const references = [];
    for (const where of ['top', 'middle']) {
      const runs = [];
      for (let round = 0; round < ROUNDS; round++) {
        references.push(await page.evaluate(reference, QUERY));
        runs.push(await page.evaluate(searchOnce, [QUERY, where, SETTLE_MS]));
        runs.at(-1).close = await page.evaluate(closeAndCompare);
        await page.keyboard.press('Control+f');
      }
      const ref = median(references.map((r) => r.ms));
      const full = runs.map((r) => r.full);
      const longest = runs.map((r) => r.longest);
      console.log(`view at the ${where}: ${runs[0].count} finds (reference counts ${references[0].finds})`);
      console.log(`  first highlighted find  ${median(runs.map((r) => r.first)).toFixed(0).padStart(6)} ms  (${spread(runs.map((r) => r.first))})`);
      console.log(`  full count              ${median(full).toFixed(0).padStart(6)} ms  (${spread(full)})   ${(median(full) / ref).toFixed(2)} x the reference (${ref.toFixed(0)} ms)`);
      console.log(`  longest task            ${median(longest).toFixed(0).padStart(6)} ms  (${spread(longest)})   target 50 ms -> ${Math.max(...longest) <= 50 ? 'met' : 'MISSED'}`);
      console.log(`  close button            ${median(runs.map((r) => r.close.closeMs)).toFixed(0).padStart(6)} ms, article restored exactly: ${runs.every((r) => r.close.restored)}`);
    }
    const typed = [];
    for (let round = 0; round < ROUNDS; round++) {
      typed.push(await page.evaluate(typeAndStep, [QUERY, KEY_INTERVAL_MS, STEP_INTERVAL_MS, STEPS, AFTER_STEPS_MS, SETTLE_MS]));
      await page.evaluate(closeAndCompare);
      await page.keyboard.press('Control+f');
    }
    const typing = typed.map((r) => r.typing);
    const stepping = typed.map((r) => r.stepping);
    console.log(`typed a character every ${KEY_INTERVAL_MS} ms from the middle, then Enter ${STEPS} times (${typed[0].count} at the end)`);
    console.log(`  longest task typing     ${median(typing).toFixed(0).padStart(6)} ms  (${spread(typing)})   target 50 ms -> ${Math.max(...typing) <= 50 ? 'met' : 'MISSED'}`);
    console.log(`  longest task stepping   ${median(stepping).toFixed(0).padStart(6)} ms  (${spread(stepping)})   target 50 ms -> ${Math.max(...stepping) <= 50 ? 'met' : 'MISSED'}`);
    await context.close();
  });
}

main();
