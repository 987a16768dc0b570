#!/usr/bin/env node
// What the reader waits for in the browser: from navigation to the first painted article and to
// an idle main thread, for documents of about 100 KB, 1 MB and 10 MB, each beside the time the
// service alone takes to answer the same GET /api/document in the same run; then the longest
// main-thread task while the 10 MB document is scrolled from top to bottom, which starts once the
// whole document is in the page (the longest task until then is printed as its own figure).
// Targets: 1 MB painted within 300 ms of the service's answer, 10 MB first painted within 1 s of
// it, no task over 100 ms while scrolling. Prints figures; never fails.
// Usage: node bench/page_bench.mjs [100KB|1MB|10MB ...]   (default: all three; SORVEL_BINARY
// selects the binary; needs tests/e2e's npm ci)
import { writeFileSync } from 'node:fs';
import { makeFolder, newPage } from '../tests/e2e/harness.mjs';
import { recordLongTasks, withServiceAndBrowser } from './browser_bench.mjs';
import { documentOfSize } from './notes_document.mjs';

const SIZES = [['100 KB', 100 * 1024], ['1 MB', 1024 * 1024], ['10 MB', 10 * 1024 * 1024]];
// Quiet this long after the last long task counts as idle.
const IDLE_QUIET_MS = 1000;
// The scroll goes three views per frame, like a fast fling, and gives up after a minute and a half.
const SCROLL_VIEWS_PER_STEP = 3;
const SCROLL_TIME_LIMIT_MS = 90_000;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function serviceAnswerMs(service, path) {
  const times = [];
  for (let i = 0; i < 3; i++) {
    const started = performance.now();
    const { status } = await service.api(`/api/document?path=${encodeURIComponent(path)}`);
    if (status !== 200) throw new Error(`service answered ${status}`);
    times.push(performance.now() - started);
  }
  return median(times);
}

// Installed before the page's own script, after the long-task record: the first frame after the
// article holds the document (the second animation frame after it was filled, so that frame was
// painted).
function watchArticlePaint() {
  const watch = () => {
    const article = document.getElementById('article');
    const welcome = document.getElementById('welcome');
    if (article && welcome?.hidden && article.childElementCount > 0) {
      requestAnimationFrame(() => { window.__bench.painted = performance.now(); });
      return;
    }
    requestAnimationFrame(watch);
  };
  requestAnimationFrame(watch);
}

async function measurePage(browser, service, path, headings) {
  const { page, context } = await newPage(browser, { viewport: { width: 1280, height: 800 } });
  await page.addInitScript(recordLongTasks);
  await page.addInitScript(watchArticlePaint);
  await page.goto(service.pageUrl({ file: path }));
  await page.waitForFunction(() => window.__bench.painted !== null, undefined, { timeout: 60_000, polling: 50 });
  // The whole document is in: every heading is in the article.
  await page.waitForFunction((count) => document.querySelectorAll('#article h1, #article h2').length >= count, headings,
    { timeout: 120_000, polling: 250 });
  // Idle: no long task has ended for a while.
  for (let i = 0; i < 120; i++) {
    const quietFor = await page.evaluate(() => {
      const last = window.__bench.longTasks.at(-1);
      return performance.now() - (last ? last.start + last.duration : 0);
    });
    if (quietFor >= IDLE_QUIET_MS) break;
    await page.waitForTimeout(250);
  }
  const figures = await page.evaluate(() => {
    const answer = performance.getEntriesByType('resource').find((e) => new URL(e.name).pathname === '/api/document');
    const last = window.__bench.longTasks.at(-1);
    const idle = Math.max(window.__bench.painted, last ? last.start + last.duration : 0);
    return {
      answerEnd: answer?.responseEnd ?? NaN,
      painted: window.__bench.painted,
      idle,
      longest: Math.max(0, ...window.__bench.longTasks.map((t) => t.duration)),
    };
  });
  return { page, context, figures };
}

async function longestTaskWhileScrolling(page) {
  return page.evaluate(async ([views, limitMs]) => {
    const main = document.getElementById('main');
    main.style.scrollBehavior = 'auto';
    const startCount = window.__bench.longTasks.length;
    let steps = 0;
    const startedAt = performance.now();
    await new Promise((resolve) => {
      const step = () => {
        const before = main.scrollTop;
        main.scrollTop = before + views * main.clientHeight;
        steps += 1;
        if (main.scrollTop === before || performance.now() - startedAt > limitMs) resolve();
        else requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
    });
    await new Promise((r) => setTimeout(r, 300));
    const tasks = window.__bench.longTasks.slice(startCount);
    return {
      steps,
      seconds: (performance.now() - startedAt) / 1000,
      longest: Math.max(0, ...tasks.map((t) => t.duration)),
      over100: tasks.filter((t) => t.duration > 100).length,
      covered: (main.scrollTop + main.clientHeight) / main.scrollHeight,
    };
  }, [SCROLL_VIEWS_PER_STEP, SCROLL_TIME_LIMIT_MS]);
}

const ms = (value) => `${value.toFixed(0).padStart(6)} ms`;

async function main() {
  const folder = makeFolder();
  await withServiceAndBrowser('page', folder, async ({ service, browser }) => {
    console.log('document   bytes(md)  service answer   nav->answer  nav->painted  answer->painted  nav->idle   ratio painted/service');
    const asked = process.argv.slice(2);
    for (const [label, bytes] of SIZES.filter(([name]) => !asked.length || asked.includes(name.replace(' ', '')))) {
      const path = folder.path(`bench-${bytes}.md`);
      const text = documentOfSize(bytes);
      writeFileSync(path, text);
      const serviceMs = await serviceAnswerMs(service, path);
      const { page, context, figures } = await measurePage(browser, service, path, text.match(/^#{1,2} /gm).length);
      const afterAnswer = figures.painted - figures.answerEnd;
      console.log(`${label.padEnd(9)} ${String(bytes).padStart(9)}  ${ms(serviceMs)}   ${ms(figures.answerEnd)}  ${ms(figures.painted)}  ${ms(afterAnswer)}      ${ms(figures.idle)}   ${(figures.painted / serviceMs).toFixed(2)} x`);
      if (label === '1 MB') console.log(`  target: painted within 300 ms of the answer -> ${afterAnswer <= 300 ? 'met' : 'MISSED'} (${afterAnswer.toFixed(0)} ms)`);
      if (label === '10 MB') {
        console.log(`  target: first paint within 1 s of the answer -> ${afterAnswer <= 1000 ? 'met' : 'MISSED'} (${afterAnswer.toFixed(0)} ms); longest task while opening (until the whole document is in and the page idle) ${figures.longest.toFixed(0)} ms`);
        const scroll = await longestTaskWhileScrolling(page);
        console.log(`  scrolling top to bottom: ${scroll.steps} steps in ${scroll.seconds.toFixed(1)} s, ${(scroll.covered * 100).toFixed(0)} % of the document passed`);
        console.log(`  target: no main-thread task over 100 ms while scrolling -> ${scroll.over100 === 0 ? 'met' : 'MISSED'} (longest ${scroll.longest.toFixed(0)} ms, ${scroll.over100} over 100 ms)`);
      }
      await context.close();
    }
  });
}

main();
