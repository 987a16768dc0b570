// The folder sidebar as a user drives it: opening a folder, the filter, folding, opening files,
// creating, renaming, cutting, copying, deleting into the test's own 回收站, the keyboard, the
// disk changing underneath, the column widths and exporting a folder as a site.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { eventually, makeFolder, newPage, screenshotPath, sharedFixture, waitForDocument } from './harness.mjs';

const fixture = sharedFixture({
  'README.md': '# 首页\n\n见 [笔记](笔记/第一篇.md)。\n',
  'notes.md': '# Notes\n\ntext\n',
  '笔记/第一篇.md': '# 第一篇\n\n中文内容。\n',
  '笔记/图片.png': 'not really a picture',
  '笔记/深/更深.md': '# 更深\n',
  'archive/old.md': '# Old\n',
  'code/main.rs': 'fn main() {}\n',
  'empty/.keep': '',
});

const rowSelector = (path) => `#filetree-body [data-path="${path.replaceAll('"', '\\"')}"]`;

// The rows on show as names, one "-" per level of nesting, so a test reads like the sidebar looks.
const rowNames = (page) =>
  page.evaluate(() => [...document.querySelectorAll('#filetree-body .ft-dir, #filetree-body .ft-file')]
    .filter((row) => !row.closest('li.collapsed > ul'))
    .map((row) => {
      let depth = 0;
      for (let list = row.closest('ul').parentElement.closest('ul'); list; list = list.parentElement.closest('ul')) depth += 1;
      return `${'-'.repeat(depth)}${row.querySelector('.ft-name')?.textContent ?? ''}`;
    }));

const trashFiles = (home) => {
  const dir = join(home, '.local/share/Trash/files');
  return existsSync(dir) ? readdirSync(dir) : [];
};

async function openTreePage({ viewport, colorScheme } = {}) {
  const { service, folder, browser } = fixture;
  const opened = await newPage(browser, { viewport, colorScheme });
  await opened.page.goto(service.pageUrl({ folder: folder.root }));
  await opened.page.waitForSelector('#filetree:not([hidden]) #filetree-body .ft-dir');
  return opened;
}

async function pickMenuItem(page, label) {
  await page.locator('.ctx-menu .ctx-item', { hasText: label }).first().click();
}

async function rightClick(page, selector) {
  await page.click(selector, { button: 'right' });
  await page.waitForSelector('.ctx-menu');
}

// Empty space below the rows stands for the folder itself.
async function rightClickEmpty(page) {
  const box = await page.locator('#filetree').boundingBox();
  await page.mouse.click(box.x + 40, box.y + box.height - 20, { button: 'right' });
  await page.waitForSelector('.ctx-menu');
}

async function typeInlineName(page, name) {
  const field = page.locator('#filetree-body .ft-input');
  await field.waitFor();
  await field.fill(name);
  await field.press('Enter');
}

test('open a folder, filter it, fold and unfold, open a file and mark it', async () => {
  const { folder, service } = fixture;
  const { page, errors, context } = await openTreePage();
  assert.equal(await page.textContent('#filetree-title'), folder.root.split('/').pop());
  assert.deepEqual(await rowNames(page), ['archive', '笔记', 'notes.md', 'README.md']);
  assert.equal(await page.getAttribute('#filetree-gear', 'title'), '显示设置（当前：仅 Markdown 文件）');

  await page.click(rowSelector(folder.path('笔记')));
  assert.deepEqual(await rowNames(page), ['archive', '笔记', '-深', '-第一篇.md', 'notes.md', 'README.md']);

  // All files: code, pictures and the folder without Markdown show; the folding stays.
  await page.click('#filetree-gear');
  await page.click('#filetree-menu [data-filter="all"]');
  assert.equal(await page.isHidden('#filetree-menu'), true);
  assert.deepEqual(await rowNames(page), ['archive', 'code', 'empty', '笔记', '-深', '-图片.png', '-第一篇.md', 'notes.md', 'README.md']);
  assert.equal(await page.getAttribute('#filetree-gear', 'title'), '显示设置（当前：全部文件）');
  await eventually(async () => (await service.api('/api/config')).body.treeFilter === 'all', { message: 'filter stored' });
  await page.click(rowSelector(folder.path('empty')));
  assert.equal(await page.textContent(`${rowSelector(folder.path('empty'))} + ul`), '');
  await page.click(rowSelector(folder.path('empty')));

  await page.click(rowSelector(folder.path('笔记/第一篇.md')));
  await waitForDocument(page);
  assert.equal(await page.textContent('#article h1'), '第一篇');
  assert.equal(await page.getAttribute(rowSelector(folder.path('笔记/第一篇.md')), 'class'), 'ft-file active');
  await page.screenshot({ path: screenshotPath('file-tree-light') });

  // mod+B hides and shows the sidebar with its resizer.
  await page.keyboard.press('Control+b');
  assert.equal(await page.isHidden('#filetree'), true);
  assert.equal(await page.isHidden('#filetree-resizer'), true);
  await page.keyboard.press('Control+b');
  assert.equal(await page.isVisible('#filetree'), true);

  await page.click('#filetree-gear');
  await page.click('#filetree-menu [data-filter="md"]');
  await eventually(async () => (await service.api('/api/config')).body.treeFilter === 'md', { message: 'filter stored' });
  assert.deepEqual(errors, []);
  await context.close();
});

test('create, rename, cut, copy and delete through the menus; the document follows', async () => {
  const { folder, service } = fixture;
  const { page, errors, context } = await openTreePage();

  // A new file in the root opens at once.
  await rightClickEmpty(page);
  await pickMenuItem(page, '新建文件…');
  await typeInlineName(page, '新文件.md');
  // A new file is empty: the title says it is open.
  await page.waitForFunction(() => document.title.startsWith('新文件'));
  assert.equal(existsSync(folder.path('新文件.md')), true);
  await eventually(() => page.$(`${rowSelector(folder.path('新文件.md'))}.active`), { message: 'new file marked' });

  // A new folder in a folder only opens its parent.
  await rightClick(page, rowSelector(folder.path('archive')));
  await pickMenuItem(page, '新建文件夹…');
  await typeInlineName(page, '子目录');
  await eventually(() => existsSync(folder.path('archive/子目录')), { message: 'folder created' });
  assert.equal(await page.getAttribute(rowSelector(folder.path('archive')), 'aria-expanded'), 'true');

  // A name the service refuses shows its message and leaves the disk alone.
  await rightClickEmpty(page);
  await pickMenuItem(page, '新建文件…');
  await typeInlineName(page, '.env');
  await page.waitForSelector('#overlay-error:not([hidden])');
  assert.match(await page.textContent('#error-message'), /invalid name: \.env/);
  assert.equal(existsSync(folder.path('.env')), false);
  await page.click('#error-open');

  // Renaming the open document preselects its stem and moves the view along.
  await page.click(rowSelector(folder.path('新文件.md')), { button: 'right' });
  await pickMenuItem(page, '重命名…');
  const field = page.locator('#filetree-body .ft-input');
  assert.deepEqual(await field.evaluate((f) => [f.value, f.selectionStart, f.selectionEnd]), ['新文件.md', 0, 3]);
  await field.press('Control+a');
  await field.type('改名后.md');
  await field.press('Enter');
  await eventually(() => existsSync(folder.path('改名后.md')) && !existsSync(folder.path('新文件.md')), { message: 'renamed on disk' });
  await eventually(async () => (await page.evaluate(() => document.title)).startsWith('改名后'), { message: 'document follows' });

  // Cut the open document into a folder: the file moves and stays open from its new place.
  await rightClick(page, rowSelector(folder.path('改名后.md')));
  await pickMenuItem(page, '剪切');
  assert.match(await page.getAttribute(rowSelector(folder.path('改名后.md')), 'class'), /ft-cut/);
  await rightClickEmpty(page);
  const pasteHere = page.locator('.ctx-menu .ctx-item', { hasText: '粘贴' });
  assert.equal(await pasteHere.isDisabled(), true, 'a cut item cannot go back where it lies');
  await page.keyboard.press('Escape');
  await rightClick(page, rowSelector(folder.path('archive')));
  await pickMenuItem(page, '粘贴');
  await eventually(() => existsSync(folder.path('archive/改名后.md')), { message: 'moved on disk' });
  assert.equal(existsSync(folder.path('改名后.md')), false);
  await eventually(() => page.$(`${rowSelector(folder.path('archive/改名后.md'))}.active`), { message: 'moved file open' });

  // A copied folder cannot go into itself; into another folder it goes whole.
  await rightClick(page, rowSelector(folder.path('archive')));
  await pickMenuItem(page, '复制');
  await rightClick(page, rowSelector(folder.path('archive')));
  assert.equal(await page.locator('.ctx-menu .ctx-item', { hasText: '粘贴' }).isDisabled(), true, 'not into itself');
  await page.keyboard.press('Escape');
  await rightClick(page, rowSelector(folder.path('笔记')));
  await pickMenuItem(page, '粘贴');
  await eventually(() => existsSync(folder.path('笔记/archive/old.md')), { message: 'folder copied' });
  assert.equal(existsSync(folder.path('archive/old.md')), true);

  // Deleting the open document: welcome screen, the file in the 回收站, nothing erased.
  await rightClick(page, rowSelector(folder.path('archive/改名后.md')));
  const remove = page.locator('.ctx-menu .ctx-item.danger', { hasText: '删除' });
  assert.equal(await remove.locator('.ctx-hint').textContent(), '移入回收站');
  await remove.click();
  await page.waitForSelector('#welcome:not([hidden])');
  await eventually(() => !existsSync(folder.path('archive/改名后.md')), { message: 'gone from the folder' });
  assert.deepEqual(trashFiles(service.home).filter((name) => name.startsWith('改名后')), ['改名后.md']);
  await eventually(async () => (await page.$(rowSelector(folder.path('archive/改名后.md')))) === null,
    { message: 'its row gone from the tree' });
  assert.equal(await page.isHidden('#overlay-error'), true);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the keyboard alone walks, opens, renames and deletes', async () => {
  const { folder, service } = fixture;
  writeFileSync(folder.path('键盘.md'), '# 键盘\n');
  const { page, errors, context } = await openTreePage();
  await page.waitForSelector(rowSelector(folder.path('键盘.md')));
  const focused = () => page.evaluate(() => document.activeElement?.dataset?.path ?? document.activeElement?.id);

  // Tab reaches the tree at one row; the arrows do the rest.
  await page.focus('#filetree-gear');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), folder.path('archive'));
  await page.keyboard.press('ArrowDown');
  assert.equal(await focused(), folder.path('笔记'));
  await page.keyboard.press('ArrowRight');
  assert.equal(await page.getAttribute(rowSelector(folder.path('笔记')), 'aria-expanded'), 'true');
  await page.keyboard.press('ArrowRight');
  assert.equal(await focused(), folder.path('笔记/archive'), 'the copy made by the test before');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await focused(), folder.path('笔记'));
  await page.keyboard.press('ArrowLeft');
  assert.equal(await page.getAttribute(rowSelector(folder.path('笔记')), 'aria-expanded'), 'false');
  await page.keyboard.press('End');
  assert.equal(await focused(), folder.path('键盘.md'));
  await page.keyboard.press('Home');
  assert.equal(await focused(), folder.path('archive'));

  await page.focus(rowSelector(folder.path('键盘.md')));
  await page.keyboard.press('Enter');
  await waitForDocument(page);
  assert.equal(await page.textContent('#article h1'), '键盘');

  await page.focus(rowSelector(folder.path('键盘.md')));
  await page.keyboard.press('F2');
  await page.keyboard.type('按键');
  await page.keyboard.press('Escape');
  assert.equal(await page.textContent(`${rowSelector(folder.path('键盘.md'))} .ft-name`), '键盘.md', 'Escape restores');
  assert.equal(await focused(), folder.path('键盘.md'));

  // The context-menu key opens the row's menu; Delete sends the file to the 回收站.
  await page.keyboard.press('Shift+F10');
  await page.waitForSelector('.ctx-menu');
  await page.keyboard.press('Escape');
  await page.focus(rowSelector(folder.path('键盘.md')));
  await page.keyboard.press('Delete');
  await eventually(() => !existsSync(folder.path('键盘.md')), { message: 'deleted by key' });
  assert.ok(trashFiles(service.home).includes('键盘.md'));
  await page.waitForSelector('#welcome:not([hidden])');
  assert.deepEqual(errors, []);
  await context.close();
});

test('files appearing and vanishing on disk show up in the tree by themselves', async () => {
  const { folder } = fixture;
  const { page, errors, context } = await openTreePage();
  writeFileSync(folder.path('外部新建.md'), '# 外部\n');
  await page.waitForSelector(rowSelector(folder.path('外部新建.md')), { timeout: 8_000 });
  rmSync(folder.path('外部新建.md'));
  await page.waitForSelector(rowSelector(folder.path('外部新建.md')), { state: 'detached', timeout: 8_000 });
  assert.deepEqual(errors, []);
  await context.close();
});

test('a renamed file keeps its place in the recent list and its reading position', async () => {
  const { service, browser } = fixture;
  const text = `# 开头\n\n${'第一部分的段落。\n\n'.repeat(80)}## 中段\n\n${'第二部分的段落。\n\n'.repeat(120)}`;
  const notes = makeFolder({ '长文.md': text });
  const before = notes.path('长文.md');
  const after = notes.path('读过的.md');
  const { page, errors, context } = await newPage(browser, { viewport: { width: 1000, height: 600 } });
  // The middle heading at the top of the view, wherever the document is shown.
  const middleOffset = () => page.evaluate(() => {
    const heading = [...document.querySelectorAll('#article h2')].find((h) => h.textContent.includes('中段'));
    return heading.getBoundingClientRect().top - document.getElementById('main').getBoundingClientRect().top;
  });

  // Opened on its own, the file is a recent entry; it is read down to the middle heading.
  await page.goto(service.pageUrl({ file: before }));
  await waitForDocument(page);
  await page.evaluate(() => {
    const main = document.getElementById('main');
    const heading = [...document.querySelectorAll('#article h2')].find((h) => h.textContent.includes('中段'));
    main.scrollTo({ top: main.scrollTop + heading.getBoundingClientRect().top - main.getBoundingClientRect().top - 10, behavior: 'instant' });
  });
  await eventually(async () => (await service.api(`/api/history?path=${encodeURIComponent(before)}`)).body.position?.anchor,
    { message: 'the position reached the service' });

  // With its folder in the tree, the file is renamed there.
  await page.goto(service.pageUrl({ folder: notes.root, file: before }));
  await waitForDocument(page);
  // A menu closes when the view scrolls, so it is opened once the position is restored.
  await eventually(async () => {
    const offset = await middleOffset();
    return offset >= 0 && offset <= 80;
  }, { message: 'the position restored before the rename' });
  await eventually(async () => {
    await page.click(rowSelector(before), { button: 'right' });
    return page.$('.ctx-menu');
  }, { message: 'the row menu open' });
  await pickMenuItem(page, '重命名…');
  await typeInlineName(page, '读过的.md');
  await page.waitForSelector(`${rowSelector(after)}.active`);

  // After a reload the welcome list names the new file only, and opening it comes back to the heading.
  await page.goto(service.pageUrl());
  const entry = page.locator('#recent-files a', { hasText: '读过的.md' });
  await entry.waitFor();
  assert.equal(await page.locator('#recent-files a', { hasText: '长文.md' }).count(), 0);
  await entry.click();
  await waitForDocument(page);
  await eventually(async () => {
    const offset = await middleOffset();
    return offset >= 0 && offset <= 80;
  }, { message: 'the middle heading back at the top' });
  assert.deepEqual(errors, []);
  await context.close();
  notes.cleanup();
});

test('column widths stop at their bounds, reset on double click and survive a reload', async () => {
  const { page, errors, context } = await openTreePage({ viewport: { width: 1000, height: 700 } });
  const sidebarWidth = () => page.evaluate(() => document.getElementById('filetree').getBoundingClientRect().width);
  const drag = async (toX) => {
    const box = await page.locator('#filetree-resizer').boundingBox();
    await page.mouse.move(box.x + 2, box.y + 100);
    await page.mouse.down();
    await page.mouse.move(toX, box.y + 100, { steps: 5 });
    await page.mouse.up();
  };
  await drag(900);
  assert.equal(await sidebarWidth(), 500);
  await drag(20);
  assert.equal(await sidebarWidth(), 170);
  await page.dblclick('#filetree-resizer');
  assert.equal(await sidebarWidth(), 260);
  await drag(333);
  const stored = await sidebarWidth();
  assert.ok(Math.abs(stored - 333) <= 3, `dragged to ${stored}`);
  // The keyboard moves the bar too.
  await page.focus('#filetree-resizer');
  await page.keyboard.press('ArrowRight');
  const widened = await sidebarWidth();
  assert.ok(widened > stored, 'the arrow key widens the column');
  await eventually(async () => (await fixture.service.api('/api/config')).body.sidebarWidth === widened, { message: 'width stored' });
  await page.reload();
  await page.waitForSelector('#filetree-body .ft-dir');
  assert.equal(await sidebarWidth(), widened);
  await page.dblclick('#filetree-resizer');
  await eventually(async () => (await fixture.service.api('/api/config')).body.sidebarWidth === 260, { message: 'reset stored' });
  assert.deepEqual(errors, []);
  await context.close();
});

test('export a folder as a site from its menu', async () => {
  const { folder } = fixture;
  const dest = mkdtempSync(join(tmpdir(), 'sorvel-site-'));
  const { page, errors, context } = await openTreePage();
  let asked = '';
  page.once('dialog', (dialog) => {
    asked = dialog.message();
    dialog.accept(join(dest, '站点'));
  });
  await rightClick(page, rowSelector(folder.path('笔记')));
  await pickMenuItem(page, '导出此目录为 HTML…');
  await page.waitForSelector('.toast:not(.toast-error) >> text=目录导出完成');
  assert.equal(asked, '导出到哪个目录？请输入目标目录的绝对路径：');
  assert.match(await page.textContent('.toast:not(.toast-error) >> text=目录导出完成'), /^目录导出完成：\d+ 篇文档$/);
  assert.match(readFileSync(join(dest, '站点/index.html'), 'utf8'), /第一篇\.md/);
  assert.equal(existsSync(join(dest, '站点/第一篇.html')), true);
  assert.equal(existsSync(join(dest, '站点/深/更深.html')), true);

  // A destination inside the folder is refused with the service's reason.
  page.once('dialog', (dialog) => dialog.accept(folder.path('笔记/inside')));
  await rightClick(page, rowSelector(folder.path('笔记')));
  await pickMenuItem(page, '导出此目录为 HTML…');
  await page.waitForSelector('.toast-error >> text=目录导出失败：导出目标不能位于源目录内');
  assert.equal(existsSync(folder.path('笔记/inside')), false);
  assert.deepEqual(errors, []);
  await context.close();
  rmSync(dest, { recursive: true, force: true });
});

test('recent folders sit beside recent files and open into the tree', async () => {
  const { folder, service, browser } = fixture;
  const { page, errors, context } = await newPage(browser);
  await page.goto(service.pageUrl());
  const folderLink = page.locator('#recent-files a', { hasText: folder.root.split('/').pop() });
  await folderLink.waitFor();
  assert.equal(await folderLink.locator('.recent-kind').textContent(), '📁');
  await page.screenshot({ path: screenshotPath('file-tree-recent-folders') });
  await folderLink.click();
  await page.waitForSelector('#filetree:not([hidden]) .ft-dir');
  assert.equal(await page.textContent('#filetree-title'), folder.root.split('/').pop());
  assert.deepEqual(errors, []);
  await context.close();
});

// The colour of the opaque inside of each row's icon picture, and the colour its kind should have
// in the theme on show, both as "r,g,b".
const iconColours = (page, kinds) => page.evaluate(async (kinds) => {
  const root = getComputedStyle(document.documentElement);
  const rgb = (hex) => [1, 3, 5].map((at) => parseInt(hex.trim().slice(at, at + 2), 16)).join();
  const answer = {};
  for (const [name, selector, colour] of kinds) {
    const url = getComputedStyle(document.querySelector(selector)).backgroundImage.slice(5, -2);
    const image = new Image();
    image.src = url;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const pixels = context.getImageData(0, 0, image.width, image.height).data;
    let inside = null;
    for (let i = 0; i < pixels.length && !inside; i += 4) if (pixels[i + 3] === 255) inside = [pixels[i], pixels[i + 1], pixels[i + 2]].join();
    answer[name] = { picture: inside, kind: rgb(root.getPropertyValue(colour)), size: image.width };
  }
  return answer;
}, kinds);

test('each kind of icon is a picture in its colour of the theme on show', async () => {
  const { folder } = fixture;
  writeFileSync(folder.path('code/notes.txt'), 'plain text');
  const { page, errors, context } = await openTreePage();
  await page.click('#filetree-gear');
  await page.click('#filetree-menu [data-filter="all"]');
  await page.click(rowSelector(folder.path('笔记')));
  await page.click(rowSelector(folder.path('code')));
  const kinds = [
    ['markdown', `${rowSelector(folder.path('README.md'))} .ft-icon`, '--accent'],
    ['code', `${rowSelector(folder.path('code/main.rs'))} .ft-icon`, '--ft-code'],
    ['picture', `${rowSelector(folder.path('笔记/图片.png'))} .ft-icon`, '--ft-img'],
    ['other', `${rowSelector(folder.path('code/notes.txt'))} .ft-icon`, '--muted'],
    ['folder', `${rowSelector(folder.path('archive'))} .ft-icon`, '--folder'],
    ['open folder', `${rowSelector(folder.path('笔记'))} .ft-icon`, '--folder'],
  ];
  const pictureOf = (colours) => Object.fromEntries(Object.entries(colours).map(([name, { picture }]) => [name, picture]));
  const kindOf = (colours) => Object.fromEntries(Object.entries(colours).map(([name, { kind }]) => [name, kind]));
  const light = await iconColours(page, kinds);
  assert.deepEqual(pictureOf(light), kindOf(light));
  assert.ok(Object.values(light).every(({ size }) => size === 16), JSON.stringify(light));
  const shapes = await page.evaluate((selectors) => selectors.map((s) => getComputedStyle(document.querySelector(s)).backgroundImage), kinds.map(([, s]) => s));
  assert.equal(new Set(shapes).size, kinds.length, 'every kind has a picture of its own');

  // The dark theme draws them again in its own colours.
  await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'dark'));
  const dark = await iconColours(page, kinds);
  assert.deepEqual(pictureOf(dark), kindOf(dark));
  assert.notEqual(dark.markdown.picture, light.markdown.picture);
  await page.screenshot({ path: screenshotPath('file-tree-icons-dark') });

  await page.click('#filetree-gear');
  await page.click('#filetree-menu [data-filter="md"]');
  await eventually(async () => (await fixture.service.api('/api/config')).body.treeFilter === 'md', { message: 'filter stored' });
  rmSync(folder.path('code/notes.txt'));
  assert.deepEqual(errors, []);
  await context.close();
});

test('dark theme, a narrow window and the empty states look right', async () => {
  const { folder } = fixture;
  const { page, errors, context } = await openTreePage({ colorScheme: 'dark', viewport: { width: 600, height: 700 } });
  await page.click(rowSelector(folder.path('笔记')));
  await page.click(rowSelector(folder.path('笔记/第一篇.md')));
  await waitForDocument(page);
  await page.screenshot({ path: screenshotPath('file-tree-dark-narrow') });
  const width = await page.evaluate(() => document.getElementById('filetree').getBoundingClientRect().width);
  assert.ok(width <= 300, `the sidebar leaves room for the document (${width} px)`);

  await page.click('#filetree-gear');
  await page.screenshot({ path: screenshotPath('file-tree-display-menu') });
  await page.click('#menu-exclude');
  await page.waitForSelector('#exclude-overlay:not([hidden])');
  assert.match(await page.textContent('#exclude-count'), /^共 \d+ 个排除目录（保存后文件树立即刷新）$/);
  await page.click('#exclude-reset');
  assert.equal(await page.textContent('#exclude-count'), '共 9 个排除目录（保存后文件树立即刷新）');
  await page.screenshot({ path: screenshotPath('file-tree-exclude-dialog') });
  await page.fill('#exclude-input', 'archive\n笔记\ncode\nempty\n');
  await page.click('#exclude-save');
  await eventually(async () => (await rowNames(page)).join() === 'notes.md,README.md', { message: 'excluded folders gone' });
  await page.click('#filetree-gear');
  await page.click('#menu-exclude');
  await page.fill('#exclude-input', '');
  await page.click('#exclude-save');
  await eventually(async () => (await rowNames(page)).includes('archive'), { message: 'folders back' });
  assert.deepEqual(errors, []);
  await context.close();
});

test('a folder of thousands of files builds only the rows near the view', async () => {
  const { service, browser } = fixture;
  const names = Array.from({ length: 3000 }, (_, i) => `大/笔记-${String(i).padStart(4, '0')}.md`);
  const huge = makeFolder(Object.fromEntries(names.map((name) => [name, '# x\n'])));
  const { page, errors, context } = await newPage(browser);
  await page.goto(service.pageUrl({ folder: huge.root }));
  await page.click(rowSelector(huge.path('大')));
  const builtRows = () => page.locator('#filetree-body .ft-file').count();
  assert.ok(await builtRows() < 200, `rows built: ${await builtRows()}`);
  const scrollHeight = await page.evaluate(() => document.getElementById('filetree').scrollHeight);
  assert.ok(scrollHeight > 3000 * 25, `the scroll bar covers the whole folder (${scrollHeight} px)`);

  // End reaches the last file; scrolling back shows the first ones again.
  await page.focus(rowSelector(huge.path('大')));
  await page.keyboard.press('End');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.path), huge.path('大/笔记-2999.md'));
  assert.ok(await builtRows() < 200);
  await page.keyboard.press('ArrowUp');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.path), huge.path('大/笔记-2998.md'));
  await page.keyboard.press('Enter');
  await waitForDocument(page);
  assert.match(await page.getAttribute(rowSelector(huge.path('大/笔记-2998.md')), 'class'), /active/);
  await page.evaluate(() => { document.getElementById('filetree').scrollTop = 0; });
  await page.waitForSelector(rowSelector(huge.path('大/笔记-0000.md')));
  assert.ok(await builtRows() < 200);
  await page.screenshot({ path: screenshotPath('file-tree-huge-folder') });
  assert.deepEqual(errors, []);
  await context.close();
  huge.cleanup();
});
