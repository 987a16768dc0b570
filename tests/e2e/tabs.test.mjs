// Tab mode: opening documents as tabs, reordering, closing by button, middle click, keys and menus.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { existsSync } from 'node:fs';
import { eventually, makeFolder, newPage, screenshotPath, sharedFixture, waitForDocument } from './harness.mjs';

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

test('tabs follow a rename or a move in the tree, and a file sent to the 回收站 takes its tab along', async () => {
  const folder = makeFolder({
    'a.md': '# a.md\n', 'b.md': '# b.md\n', 'sub/c.md': '# c.md\n', 'sub/deep/d.md': '# d.md\n', 'dest/e.md': '# e.md\n',
  }, 'sorvel-e2e-tabs-tree-');
  const at = (name) => folder.path(name);
  const opened = await newPage(fixture.browser);
  const { page, errors } = opened;
  await page.goto(fixture.service.pageUrl({ folder: folder.root, file: at('a.md') }));
  await waitForDocument(page);
  await page.click('#btn-settings');
  await page.check('input[name="open-mode"][value="tab"]');
  await page.click('#settings-close');
  for (const name of ['b.md', 'sub/c.md', 'sub/deep/d.md']) await openThroughLink(page, at(name));

  const row = (path) => `#filetree-body [data-path="${path}"]`;
  // Every folder on the way to a row opens, so that the row can be clicked.
  const reveal = async (path) => {
    for (let dir = path.slice(0, path.lastIndexOf('/')); dir.length > folder.root.length; dir = dir.slice(0, dir.lastIndexOf('/'))) {
      await page.waitForSelector(row(dir));
      if ((await page.getAttribute(row(dir), 'aria-expanded')) === 'false') await page.click(row(dir));
    }
    await page.waitForSelector(row(path));
  };
  const menu = async (path, label) => {
    await reveal(path);
    await page.click(row(path), { button: 'right' });
    await page.locator('.ctx-menu .ctx-item', { hasText: label }).first().click();
  };
  const rename = async (path, name) => {
    await menu(path, '重命名…');
    const field = page.locator('#filetree-body .ft-input');
    await field.fill(name);
    await field.press('Enter');
  };
  const move = async (path, destDir) => {
    await menu(path, '剪切');
    await menu(destDir, '粘贴');
  };
  const state = () => page.evaluate(() => ({
    paths: [...document.querySelectorAll('#tabbar-tabs .tab')].map((t) => t.dataset.path),
    labels: [...document.querySelectorAll('#tabbar-tabs .tab')].map((t) => `${t.title}|${t.querySelector('.tab-label').textContent}`),
    active: document.querySelector('#tabbar-tabs .tab.active')?.dataset.path ?? null,
    shown: document.getElementById('article').querySelector('h1')?.textContent ?? null,
    welcome: !document.getElementById('welcome').hidden,
  }));
  const tabsOf = (...names) => names.map((n) => at(n));
  const labelsOf = (paths) => paths.map((p) => { const name = p.split('/').pop(); return `${name}|${name}`; });

  const steps = [
    ['rename a file in a tab that is not active', () => rename(at('a.md'), '甲.md'),
      { paths: tabsOf('甲.md', 'b.md', 'sub/c.md', 'sub/deep/d.md'), active: at('sub/deep/d.md'), shown: 'd.md' }],
    ['rename the folder holding the shown document', () => rename(at('sub'), '子'),
      { paths: tabsOf('甲.md', 'b.md', '子/c.md', '子/deep/d.md'), active: at('子/deep/d.md'), shown: 'd.md' }],
    ['cut and paste a file in a tab: the pasted file opens', () => move(at('b.md'), at('dest')),
      { paths: tabsOf('甲.md', 'dest/b.md', '子/c.md', '子/deep/d.md'), active: at('dest/b.md'), shown: 'b.md' }],
    ['cut and paste a folder holding a tab', () => move(at('子/deep'), at('dest')),
      { paths: tabsOf('甲.md', 'dest/b.md', '子/c.md', 'dest/deep/d.md'), active: at('dest/b.md'), shown: 'b.md' }],
    ['delete a file in a tab that is not active', () => menu(at('甲.md'), '删除'),
      { paths: tabsOf('dest/b.md', '子/c.md', 'dest/deep/d.md'), active: at('dest/b.md'), shown: 'b.md' }],
    ['delete the shown document: the tab in its place opens', () => menu(at('dest/b.md'), '删除'),
      { paths: tabsOf('子/c.md', 'dest/deep/d.md'), active: at('子/c.md'), shown: 'c.md' }],
  ];
  for (const [name, act, expected] of steps) {
    await act();
    const want = { ...expected, labels: labelsOf(expected.paths), welcome: false };
    // On a timeout the comparison shows what differs.
    await eventually(async () => JSON.stringify(await state()) === JSON.stringify(want), { message: name })
      .catch(async () => assert.deepEqual(await state(), want, name));
  }
  assert.equal(existsSync(at('甲.md')), false);
  assert.equal(existsSync(at('dest/b.md')), false);

  // A shown document with unsaved edits: deleting asks first; "取消" keeps file and tab.
  await page.click('#btn-view-edit');
  await page.click('#editor');
  await page.keyboard.type('改动');
  await menu(at('子/c.md'), '删除');
  await page.waitForSelector('#close-confirm:not([hidden])');
  await page.click('#close-cancel');
  assert.equal(existsSync(at('子/c.md')), true);
  assert.deepEqual((await state()).paths, tabsOf('子/c.md', 'dest/deep/d.md'));
  // Giving the edits up sends the file away and opens the remaining tab without asking again.
  await menu(at('子/c.md'), '删除');
  await page.click('#close-discard');
  await eventually(async () => (await state()).shown === 'd.md', { message: 'remaining tab shown' });
  assert.equal(await page.isHidden('#close-confirm'), true);
  assert.deepEqual((await state()).paths, tabsOf('dest/deep/d.md'));
  assert.equal(existsSync(at('子/c.md')), false);

  // Deleting the folder of the last tab leaves the welcome screen.
  await menu(at('dest'), '删除');
  await page.waitForSelector('#welcome:not([hidden])');
  assert.equal((await tabs(page)).bar, false);
  assert.deepEqual(errors, []);
  await opened.context.close();
  folder.cleanup();
});
