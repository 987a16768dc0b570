// The recent files: the welcome list, the overlay, opening and removing entries.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { eventually, newPage, screenshotPath, sharedFixture, waitForDocument } from './harness.mjs';

const NAMES = Array.from({ length: 12 }, (_, i) => `笔记-${String(i + 1).padStart(2, '0')}.md`);
const fixture = sharedFixture(Object.fromEntries(NAMES.map((name) => [name, `# ${name}\n\n正文。\n`])));

// The service writes history.json into its data folder under the test's HOME.
function historyFile(dir = fixture.service.home) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isFile() && entry.name === 'history.json') return path;
    if (entry.isDirectory()) {
      const found = historyFile(path);
      if (found) return found;
    }
  }
  return null;
}

const storedRecent = () => JSON.parse(readFileSync(historyFile(), 'utf8')).recent.map((e) => e.path);

const welcomeState = (page) =>
  page.evaluate(() => ({
    names: [...document.querySelectorAll('#recent-files a .recent-name')].map((e) => e.textContent),
    more: document.getElementById('recent-more')?.textContent ?? null,
  }));

const overlayNames = (page) =>
  page.evaluate(() => [...document.querySelectorAll('#recent-list .entry-name')].map((e) => e.textContent));

test('twelve recent files: ten on the welcome screen, all in the overlay; opening and removing them', async () => {
  const { service, folder, browser } = fixture;
  // Opening a document records it, newest first.
  for (const name of NAMES) assert.equal((await service.api(`/api/document?path=${encodeURIComponent(folder.path(name))}`)).status, 200);
  const newestFirst = [...NAMES].reverse();

  const { page, errors } = await newPage(browser);
  await page.goto(service.pageUrl());
  await eventually(async () => (await welcomeState(page)).names.length > 0, { message: 'welcome list' });
  assert.deepEqual(await welcomeState(page), { names: newestFirst.slice(0, 10), more: '查看全部（12）' });
  await page.screenshot({ path: screenshotPath('recent-welcome') });

  await page.click('#recent-more');
  await page.waitForSelector('#recent-overlay:not([hidden])');
  assert.deepEqual(await overlayNames(page), newestFirst);
  await page.screenshot({ path: screenshotPath('recent-overlay') });

  // Removing one updates both lists and the stored history.
  const removed = folder.path(newestFirst[0]);
  await page.hover('#recent-list .recent-entry');
  await page.click('#recent-list .recent-entry .entry-delete');
  await eventually(async () => (await overlayNames(page)).length === 11, { message: 'row removed' });
  assert.deepEqual(await welcomeState(page), { names: newestFirst.slice(1, 11), more: '查看全部（11）' });
  assert.equal(storedRecent().includes(removed), false);
  assert.equal(storedRecent().length, 11);

  // Escape closes the overlay; the toolbar button opens it again; the keys reach each row's
  // remove button and Enter opens the focused entry.
  await page.keyboard.press('Escape');
  assert.equal(await page.isHidden('#recent-overlay'), true);
  await page.click('#btn-recent');
  await page.waitForSelector('#recent-overlay:not([hidden])');
  assert.equal(await page.evaluate(() => document.activeElement.classList.contains('entry-main')), true);
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  await waitForDocument(page);
  assert.equal(await page.isHidden('#recent-overlay'), true);
  assert.equal(await page.textContent('#doc-title'), newestFirst[2]);

  // Clearing everything empties the overlay, the welcome list and the file.
  await page.evaluate(() => window.__sorvelMenuAction('recent'));
  await page.click('#recent-clear');
  await eventually(async () => (await overlayNames(page)).length === 0, { message: 'overlay emptied' });
  assert.deepEqual(await welcomeState(page), { names: [], more: null });
  assert.deepEqual(storedRecent(), []);
  assert.deepEqual(errors, []);
  await page.context().close();
});
