// Tab mode: opening documents as tabs, reordering, closing by button, middle click, keys and menus.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { eventually, newPage, screenshotPath, sharedFixture, waitForDocument } from './harness.mjs';

const LONG = `${'很长的文件名'.repeat(6)}.md`;
const NAMES = ['一.md', '二.md', '三.md', LONG];
const fixture = sharedFixture(Object.fromEntries(NAMES.map((name) => [name, `# ${name}\n\n正文。\n`])));

const tabs = (page) =>
  page.evaluate(() => ({
    labels: [...document.querySelectorAll('#tabbar-tabs .tab .tab-label')].map((e) => e.textContent),
    active: document.querySelector('#tabbar-tabs .tab.active .tab-label')?.textContent ?? null,
    shown: document.getElementById('doc-title').textContent,
    bar: !document.getElementById('tabbar').hidden,
  }));

// Opens a document the way a link in the article does.
async function openThroughLink(page, path) {
  await page.evaluate((href) => {
    const link = document.createElement('a');
    link.href = href;
    link.textContent = 'open';
    document.getElementById('article').append(link);
    link.click();
  }, `/api/document?path=${encodeURIComponent(path)}`);
  await eventually(async () => (await page.textContent('#doc-title')) === path.split('/').pop(), { message: `opened ${path}` });
}

test('four documents as tabs: reorder by dragging, close by middle click, the button, the menu and mod+W', async () => {
  const opened = await newPage(fixture.browser);
  const { page, errors } = opened;
  await page.goto(fixture.service.pageUrl({ file: fixture.folder.path(NAMES[0]) }));
  await waitForDocument(page);
  assert.equal((await tabs(page)).bar, false);
  await page.click('#btn-settings');
  await page.check('input[name="open-mode"][value="tab"]');
  await page.click('#settings-close');
  assert.deepEqual(await tabs(page), { labels: ['一.md'], active: '一.md', shown: '一.md', bar: true });
  for (const name of NAMES.slice(1)) await openThroughLink(page, fixture.folder.path(name));
  const longLabel = `${LONG.slice(0, 31)}…`;
  assert.deepEqual(await tabs(page), { labels: ['一.md', '二.md', '三.md', longLabel], active: longLabel, shown: LONG, bar: true });
  await eventually(async () => (await fixture.service.api('/api/config')).body.openMode === 'tab', { message: 'mode stored' });

  // Opening an open document activates its tab without adding one.
  await page.click('#tabbar-tabs .tab[data-index="0"]');
  await eventually(async () => (await tabs(page)).shown === '一.md', { message: 'first tab shown' });
  assert.equal((await tabs(page)).labels.length, 4);
  await page.screenshot({ path: screenshotPath('tabs-four') });

  await page.dragAndDrop('#tabbar-tabs .tab[data-index="0"]', '#tabbar-tabs .tab[data-index="2"]');
  assert.deepEqual((await tabs(page)).labels, ['二.md', '三.md', '一.md', longLabel]);

  // Middle click closes a tab that is not active; the active one stays.
  await page.click('#tabbar-tabs .tab[data-index="0"]', { button: 'middle' });
  assert.deepEqual(await tabs(page), { labels: ['三.md', '一.md', longLabel], active: '一.md', shown: '一.md', bar: true });

  // Closing the active middle tab opens the one that moves into its place.
  await page.click('#tabbar-tabs .tab.active .tab-close');
  await eventually(async () => (await tabs(page)).shown === LONG, { message: 'next tab shown' });
  assert.deepEqual((await tabs(page)).labels, ['三.md', longLabel]);

  // The tab list names every tab and opens the chosen one.
  await page.click('#tabbar-list');
  const list = await page.evaluate(() => [...document.querySelectorAll('#tabbar-list-menu .tabbar-list-item')].map((e) => e.textContent));
  assert.deepEqual(list, ['三.md', `●${LONG}`]);
  await page.screenshot({ path: screenshotPath('tabs-list-menu') });
  await page.click('#tabbar-list-menu .tabbar-list-item >> nth=0');
  await eventually(async () => (await tabs(page)).shown === '三.md', { message: 'listed tab shown' });

  // "关闭右侧" on the first tab leaves it alone.
  await page.click('#tabbar-tabs .tab[data-index="0"]', { button: 'right' });
  await page.click('.ctx-menu .ctx-item:has-text("关闭右侧")');
  assert.deepEqual(await tabs(page), { labels: ['三.md'], active: '三.md', shown: '三.md', bar: true });
  assert.deepEqual(errors, []);
  await opened.context.close();
});

test('a dirty tab asks once before closing, and closing the last tab shows the welcome screen', async () => {
  const opened = await newPage(fixture.browser, { colorScheme: 'dark', viewport: { width: 480, height: 640 } });
  const { page, errors } = opened;
  await page.addInitScript(() => {
    window.ipc = { postMessage: () => {} };
  });
  await page.goto(fixture.service.pageUrl({ file: fixture.folder.path('二.md') }));
  await waitForDocument(page);
  await page.evaluate(() => window.__sorvelMenuAction('settings'));
  await page.check('input[name="open-mode"][value="tab"]');
  await page.keyboard.press('Escape');
  await openThroughLink(page, fixture.folder.path('三.md'));
  await page.click('#tabbar-tabs .tab[data-index="0"]');
  await eventually(async () => (await tabs(page)).shown === '二.md', { message: 'first tab shown' });
  await page.click('#btn-view-edit');
  await page.click('#editor');
  await page.keyboard.type('改动');
  assert.equal(await page.evaluate(() => document.querySelector('.tab.active').classList.contains('dirty')), true);
  await page.screenshot({ path: screenshotPath('tabs-dirty-dark-narrow') });

  await page.keyboard.press('Control+w');
  assert.equal(await page.isVisible('#close-confirm'), true);
  assert.equal(await page.textContent('#close-confirm-desc'), '关闭「二.md」前是否保存更改？');
  await page.click('#close-cancel');
  assert.equal((await tabs(page)).labels.length, 2);

  // Letting the edits go closes the tab and shows the next one without asking again.
  await page.keyboard.press('Control+w');
  await page.click('#close-discard');
  await eventually(async () => (await tabs(page)).shown === '三.md', { message: 'next tab shown' });
  assert.equal(await page.isHidden('#close-confirm'), true);
  assert.deepEqual((await tabs(page)).labels, ['三.md']);
  assert.equal(await page.evaluate(() => document.querySelector('.tab.active').classList.contains('dirty')), false);

  await page.keyboard.press('Control+w');
  await page.waitForSelector('#welcome:not([hidden])');
  assert.equal((await tabs(page)).bar, false);
  assert.deepEqual(errors, []);
  await opened.context.close();
});

test('a tab closed while its document is still on its way stays closed', async () => {
  const opened = await newPage(fixture.browser);
  const { page, errors } = opened;
  await page.goto(fixture.service.pageUrl({ file: fixture.folder.path('二.md') }));
  await waitForDocument(page);
  await page.click('#btn-settings');
  await page.check('input[name="open-mode"][value="tab"]');
  await page.click('#settings-close');
  await openThroughLink(page, fixture.folder.path('三.md'));
  await page.click('#tabbar-tabs .tab[data-index="0"]');
  await eventually(async () => (await tabs(page)).shown === '二.md', { message: 'first tab shown' });
  // The next tab's document answers late; the user closes that tab before it arrives.
  let delayed = 0;
  await page.route(
    (url) => url.pathname === '/api/document' && (url.searchParams.get('path') ?? '').endsWith('三.md'),
    async (route) => {
      delayed += 1;
      await new Promise((r) => setTimeout(r, 1500));
      await route.continue();
    },
  );
  await page.evaluate(() => window.__sorvelMenuAction('file-close'));
  await eventually(async () => (await tabs(page)).labels.join() === '三.md', { message: 'one tab left' });
  await page.evaluate(() => window.__sorvelMenuAction('file-close'));
  await page.waitForSelector('#welcome:not([hidden])');
  await page.waitForTimeout(2500);
  assert.equal(delayed, 1);
  assert.equal(await page.isVisible('#welcome'), true);
  assert.deepEqual((await tabs(page)).labels, []);
  assert.deepEqual(errors, []);
  await opened.context.close();
});
