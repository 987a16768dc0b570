// The page's shell: shortcut labels, the native bridge with and without a desktop window,
// the context menus (placement, keyboard, the edit commands) and the toasts.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { recordNativeMessages } from './editor-helpers.mjs';
import { eventually, newPage, screenshotPath, sharedFixture, waitForDocument } from './harness.mjs';

const DOC = `# 阅读笔记

这是一段中文正文，用来检查右键菜单的复制与全选。Plain English too.

## 第二节

更多内容。
`;

const paragraphs = Array.from({ length: 60 }, (_, i) => `第 ${i + 1} 段：长文档里的一段中文正文。`);
const LONG_TITLE = '第三章：分布式系统中的一致性与可用性权衡笔记';
const fixture = sharedFixture({
  'note.md': DOC,
  'long.md': `# 长文档\n\n${paragraphs.join('\n\n')}\n`,
  'title.md': `# ${LONG_TITLE}\n\n正文。\n`,
});

async function openNote(options = {}, name = 'note.md') {
  const { service, folder, browser } = fixture;
  const opened = await newPage(browser, options);
  await opened.page.goto(service.pageUrl({ file: folder.path(name) }));
  await waitForDocument(opened.page);
  return opened;
}

// What the open context menu shows: each entry as its label, hint and state, or "sep".
function menuEntries(page) {
  return page.evaluate(() => {
    const menus = document.querySelectorAll('.ctx-menu');
    if (menus.length !== 1) return menus.length;
    return [...menus[0].children].map((e) =>
      e.classList.contains('ctx-sep')
        ? 'sep'
        : [e.querySelector('.ctx-label').textContent, e.querySelector('.ctx-hint')?.textContent ?? '', e.disabled ? 'off' : 'on'],
    );
  });
}

async function rightClick(page, selector, position) {
  await page.click(selector, { button: 'right', position });
}

describe('labels and the native bridge', () => {
  test('shortcut labels use the Linux form and are applied once', async () => {
    const { page, errors } = await openNote();
    const labels = await page.evaluate(() => ({
      open: document.getElementById('btn-open').title,
      edit: document.getElementById('btn-view-edit').title,
      preview: document.getElementById('btn-view-preview').title,
      help: document.getElementById('btn-help').title,
      prev: document.getElementById('search-prev').title,
      welcome: document.querySelector('[data-shortcut-text]').textContent,
      kbd: document.querySelector('#help-table kbd[data-kbd="shift+Enter"]').textContent,
    }));
    assert.deepEqual(labels, {
      open: '打开文件或文件夹 (Ctrl+O)',
      edit: '编辑模式 (Ctrl+S)',
      preview: '预览模式（只读阅读）',
      help: '帮助 (F1)',
      prev: '上一个 (Shift+Enter)',
      welcome: '（Ctrl+O）',
      kbd: 'Shift+Enter',
    });
    assert.deepEqual(errors, []);
    await page.context().close();
  });

  test('in the desktop window the page talks to the shell through window.ipc', async () => {
    const { page, context, errors } = await newPage(fixture.browser);
    await recordNativeMessages(context);
    await page.goto(fixture.service.pageUrl({ file: fixture.folder.path('note.md') }));
    await waitForDocument(page);
    await page.click('#btn-open');
    await page.evaluate(() => window.__sorvelNativeClose());
    // Closing runs after the unsaved-changes question, which needs no answer here.
    await page.waitForFunction(() => window.nativeMessages.includes('close-window'));
    assert.deepEqual(await page.evaluate(() => window.nativeMessages), ['clean', 'open', 'close-window']);
    assert.equal(await page.locator('.toast').count(), 0, 'no browser hint in the window');

    // The welcome screen's button and the menu's close reach the shell the same way.
    await page.goto(fixture.service.pageUrl());
    await page.click('#welcome-open');
    await page.evaluate(() => window.__sorvelMenuAction('file-close'));
    await page.waitForFunction(() => window.nativeMessages.includes('close-window'));
    assert.deepEqual(await page.evaluate(() => window.nativeMessages), ['clean', 'open', 'close-window']);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a stored editing mode is set back to preview at start, and the record stored again', async () => {
    const { service } = fixture;
    const stored = (await service.api('/api/config')).body;
    const store = (record) => service.api('/api/config', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify(record),
    });
    assert.equal((await store({ ...stored, viewMode: 'edit', fontSize: 18 })).status, 200);
    const { page, context, errors } = await openNote();
    assert.equal(await page.getAttribute('#main', 'data-view'), 'preview');
    assert.equal(await page.evaluate(() => document.getElementById('btn-view-preview').classList.contains('active')), true);
    const after = await eventually(async () => {
      const { body } = await service.api('/api/config');
      return body.viewMode === 'preview' && body;
    }, { message: 'the corrected record stored' });
    assert.deepEqual(after, { ...stored, viewMode: 'preview', fontSize: 18 }, 'only the view mode changed');
    await store(stored);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('menu actions: a known id does its work, an unknown one nothing', async () => {
    const { page, context, errors } = await openNote();
    const tocShown = () => page.evaluate(() => !document.getElementById('toc').hidden);
    const before = await tocShown();
    await page.evaluate(() => window.__sorvelMenuAction('toggle-toc'));
    assert.equal(await tocShown(), !before);
    const snapshot = () => page.evaluate(() => document.body.innerHTML.length);
    const size = await snapshot();
    for (const id of ['no-such-action', '', 'toString', 'constructor']) {
      await page.evaluate((action) => window.__sorvelMenuAction(action), id);
    }
    assert.equal(await snapshot(), size, 'unknown ids change nothing');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('in a browser the open buttons explain that there is no dialog', async () => {
    const { page, context, errors } = await newPage(fixture.browser);
    await page.goto(fixture.service.pageUrl());
    await page.waitForSelector('#welcome:not([hidden])');
    await page.click('#welcome-open');
    const toast = page.locator('.toast');
    await toast.waitFor();
    assert.match(await toast.textContent(), /浏览器中无法弹出打开对话框/);
    assert.equal(await toast.getAttribute('class'), 'toast');
    await page.screenshot({ path: screenshotPath('shell-browser-open-hint') });
    await toast.click();
    assert.equal(await toast.count(), 0, 'a click removes the toast');
    await page.click('#btn-open');
    await toast.waitFor();
    const shown = Date.now();
    await toast.waitFor({ state: 'detached', timeout: 10_000 });
    const lasted = Date.now() - shown;
    assert.ok(lasted > 5_000 && lasted < 8_000, `a plain toast leaves by itself after about 6 s, took ${lasted} ms`);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('toolbar', () => {
  test('a long Chinese title stays readable in the toolbar of a narrow window, whole in its tooltip, with every button on show', async () => {
    const cases = [[600, 'dark'], [600, 'light'], [1280, 'dark']];
    for (const [width, colorScheme] of cases) {
      const { page, context } = await openNote({ viewport: { width, height: 400 }, colorScheme }, 'title.md');
      await eventually(async () => (await page.textContent('#doc-title')) === LONG_TITLE, { message: 'title shown' });
      const shown = await page.evaluate(() => {
        const toolbar = document.getElementById('toolbar');
        const title = document.getElementById('doc-title');
        const size = parseFloat(getComputedStyle(title).fontSize);
        const buttons = [...toolbar.querySelectorAll('button:not([hidden])')];
        const edge = toolbar.getBoundingClientRect().right;
        return {
          characters: Math.floor(title.getBoundingClientRect().width / size),
          tooltip: title.title,
          overflow: toolbar.scrollWidth > toolbar.clientWidth,
          cut: buttons.filter((b) => b.getBoundingClientRect().right > edge).map((b) => b.id),
        };
      });
      const label = `${width} px ${colorScheme}`;
      assert.ok(shown.characters >= 6, `${label}: ${shown.characters} characters of the title`);
      assert.deepEqual({ ...shown, characters: undefined }, { characters: undefined, tooltip: LONG_TITLE, overflow: false, cut: [] }, label);
      await page.screenshot({ path: screenshotPath(`toolbar-title-${width}-${colorScheme}`), clip: { x: 0, y: 0, width, height: 60 } });
      await context.close();
    }
  });
});

describe('context menus', () => {
  test('the article menu copies the selection and selects all; keys drive it', async () => {
    const { page, context, errors } = await openNote({ permissions: ['clipboard-read', 'clipboard-write'] });
    await rightClick(page, '#article p');
    assert.deepEqual(await menuEntries(page), [
      ['复制', 'Ctrl+C', 'off'], ['全选', 'Ctrl+A', 'on'], 'sep',
      ['导出为 HTML…', '', 'on'], ['导出为 PDF…', '', 'on'], ['导出为图片…', '', 'on'],
    ]);

    // Down lands on the first enabled item; Enter picks it.
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.locator('.ctx-item.current .ctx-label').textContent(), '全选');
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('.ctx-menu').count(), 0, 'picking closes the menu');
    const selected = await page.evaluate(() => window.getSelection().toString());
    assert.match(selected, /阅读笔记[\s\S]*更多内容/);

    await rightClick(page, '#article p');
    assert.deepEqual((await menuEntries(page))[0], ['复制', 'Ctrl+C', 'on']);
    await page.click('.ctx-item >> text=复制');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), selected);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('Escape closes the menu and goes no further; presses, scrolls and resizes close it', async () => {
    const { page, context, errors } = await openNote();
    await page.evaluate(() => {
      window.keysSeen = [];
      window.addEventListener('keydown', (event) => window.keysSeen.push(event.key));
    });
    const closers = [
      ['Escape', () => page.keyboard.press('Escape')],
      ['a press outside', () => page.mouse.down().then(() => page.mouse.up())],
      ['a scroll', () => page.evaluate(() => document.getElementById('main').dispatchEvent(new Event('scroll')))],
      ['a resize', () => page.setViewportSize({ width: 1100, height: 760 })],
    ];
    for (const [name, close] of closers) {
      await rightClick(page, '#article h1');
      await page.mouse.move(5, 300);
      assert.equal(await page.locator('.ctx-menu').count(), 1, `open before ${name}`);
      await close();
      // A resize reaches the page with its next frame, not with the call that asked for it.
      await eventually(async () => (await page.locator('.ctx-menu').count()) === 0, { timeout: 5_000, message: `${name} closes it` });
    }
    assert.deepEqual(await page.evaluate(() => window.keysSeen), [], 'Escape stayed with the menu');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a second menu replaces the first; the arrow keys wrap and skip disabled items', async () => {
    const { page, context, errors } = await openNote();
    await rightClick(page, '#article h1');
    await rightClick(page, '#btn-theme');
    assert.equal(await page.locator('.ctx-menu').count(), 1);
    assert.deepEqual(await menuEntries(page), [['浅色', '', 'on'], ['深色', '', 'on'], ['跟随系统', '', 'off']]);
    const current = () => page.locator('.ctx-item.current .ctx-label').textContent();
    const steps = [['ArrowUp', '深色'], ['ArrowDown', '浅色'], ['ArrowUp', '深色'], ['End', '深色'], ['Home', '浅色'], ['ArrowDown', '深色']];
    for (const [key, expected] of steps) {
      await page.keyboard.press(key);
      assert.equal(await current(), expected, `after ${key}`);
    }
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
    await rightClick(page, '#btn-theme');
    assert.deepEqual(await menuEntries(page), [['浅色', '', 'on'], ['深色', '', 'off'], ['跟随系统', '', 'on']]);
    await page.click('.ctx-item >> text=跟随系统');
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'system');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('no menu outside the regions that have one, and never the browser menu', async () => {
    const { page, context, errors } = await openNote();
    const prevented = await page.evaluate(() => {
      const seen = [];
      document.addEventListener('contextmenu', (event) => seen.push(event.defaultPrevented));
      window.preventedMenus = seen;
    });
    assert.equal(prevented, undefined);
    for (const selector of ['#toolbar', '#doc-title', '#btn-open']) {
      await rightClick(page, selector);
      assert.equal(await page.locator('.ctx-menu').count(), 0, selector);
    }
    assert.deepEqual(await page.evaluate(() => window.preventedMenus), [true, true, true]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('near the corner of a narrow window the menu stays 8 px inside, in both themes', async () => {
    for (const colorScheme of ['light', 'dark']) {
      const { page, context, errors } = await openNote({ viewport: { width: 360, height: 520 }, colorScheme }, 'long.md');
      // The outline gives the article the whole width, so the corner is the article's.
      await page.click('#btn-toc');
      await page.evaluate(() => document.getElementById('main').scrollTo(0, 1e6));
      await page.mouse.click(352, 512, { button: 'right' });
      const box = await page.locator('.ctx-menu').boundingBox();
      assert.ok(box, 'a menu shows');
      assert.ok(box.x >= 8 && box.y >= 8, `left and top margins: ${JSON.stringify(box)}`);
      assert.ok(box.x + box.width <= 360 - 8 + 0.5, `right margin: ${JSON.stringify(box)}`);
      assert.ok(box.y + box.height <= 520 - 8 + 0.5, `bottom margin: ${JSON.stringify(box)}`);
      assert.ok(box.width >= 210);
      await page.screenshot({ path: screenshotPath(`shell-menu-narrow-${colorScheme}`) });
      // The toolbar is wider than the window: its far end scrolls into view instead of being cut.
      await page.keyboard.press('Escape');
      await page.locator('#btn-help').scrollIntoViewIfNeeded();
      const help = await page.locator('#btn-help').boundingBox();
      assert.ok(help.x >= 0 && help.x + help.width <= 360, `the last toolbar button is reachable: ${JSON.stringify(help)}`);
      assert.deepEqual(errors, []);
      await context.close();
    }
  });
});

describe('the edit menu of text fields', () => {
  // A right press outside the selection would move the caret, as in any text field.
  const onSelection = { x: 20, y: 12 };

  async function searchField(options) {
    const opened = await openNote(options);
    // The search bar is the page's own text field; it is shown here without its owner's keys.
    await opened.page.evaluate(() => {
      document.getElementById('searchbar').hidden = false;
    });
    await opened.page.fill('#search-input', '你好世界 hello');
    await opened.page.evaluate(() => {
      const field = document.getElementById('search-input');
      window.inputEvents = 0;
      field.addEventListener('input', () => { window.inputEvents += 1; });
      field.setSelectionRange(0, 4);
    });
    return opened;
  }

  const fieldSelection = (page) => page.evaluate(() => {
    const field = document.getElementById('search-input');
    return [field.selectionStart, field.selectionEnd];
  });

  test('items, hints and their states follow the field and its selection', async () => {
    const { page, context } = await searchField();
    await rightClick(page, '#search-input', onSelection);
    assert.deepEqual(await menuEntries(page), [
      ['撤销', 'Ctrl+Z', 'on'], ['重做', 'Ctrl+Shift+Z', 'on'], 'sep',
      ['剪切', 'Ctrl+X', 'on'], ['复制', 'Ctrl+C', 'on'], ['粘贴', 'Ctrl+V', 'on'], 'sep',
      ['全选', 'Ctrl+A', 'on'],
    ]);
    await page.screenshot({ path: screenshotPath('shell-field-menu') });
    await page.keyboard.press('Escape');
    await page.evaluate(() => {
      const field = document.getElementById('search-input');
      field.setSelectionRange(2, 2);
      field.readOnly = true;
    });
    await rightClick(page, '#search-input');
    assert.deepEqual(await menuEntries(page), [['剪切', 'Ctrl+X', 'off'], ['复制', 'Ctrl+C', 'off'], 'sep', ['全选', 'Ctrl+A', 'on']]);
    await context.close();
  });

  test('cut, paste and select all act on the field and tell its owner', async () => {
    const { page, context, errors } = await searchField({ permissions: ['clipboard-read', 'clipboard-write'] });
    await rightClick(page, '#search-input', onSelection);
    await page.click('.ctx-item >> text=剪切');
    assert.equal(await page.inputValue('#search-input'), ' hello');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '你好世界');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'search-input', 'the field has the focus');

    await page.evaluate(() => document.getElementById('search-input').setSelectionRange(6, 6));
    await rightClick(page, '#search-input', { x: 200, y: 12 });
    await page.click('.ctx-item >> text=粘贴');
    await page.waitForFunction(() => document.getElementById('search-input').value === ' hello你好世界');
    const after = await page.evaluate(() => {
      const field = document.getElementById('search-input');
      return { caret: [field.selectionStart, field.selectionEnd], inputEvents: window.inputEvents };
    });
    assert.deepEqual(after.caret, [10, 10], 'the caret follows the pasted text');
    assert.ok(after.inputEvents >= 2, 'cut and paste both announced as input');

    await rightClick(page, '#search-input');
    await page.click('.ctx-item >> text=撤销');
    assert.equal(await page.inputValue('#search-input'), ' hello');

    await rightClick(page, '#search-input');
    await page.click('.ctx-item >> text=全选');
    assert.deepEqual(await fieldSelection(page), [0, 6]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('in a low window the menu scrolls itself to the chosen item and stays open', async () => {
    const { page, context, errors } = await searchField({ viewport: { width: 700, height: 220 } });
    await rightClick(page, '#search-input', onSelection);
    const menu = page.locator('.ctx-menu');
    const box = await menu.boundingBox();
    assert.ok(box.height <= 220 * 0.7 + 0.5, `at most 70 % of the window high: ${box.height}`);
    await page.keyboard.press('End');
    assert.equal(await page.locator('.ctx-item.current .ctx-label').textContent(), '全选');
    assert.equal(await menu.count(), 1, 'scrolling inside the menu does not close it');
    assert.ok(await menu.evaluate((element) => element.scrollTop > 0), 'the chosen item was scrolled into view');
    await page.keyboard.press('Enter');
    assert.deepEqual(await fieldSelection(page), [0, 10]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('paste without clipboard access says how to paste instead', async () => {
    const { page, context } = await searchField();
    await rightClick(page, '#search-input');
    await page.click('.ctx-item >> text=粘贴');
    await page.waitForSelector('#overlay-error:not([hidden])');
    assert.equal(await page.textContent('#error-message'), '无法读取剪贴板，请使用 Ctrl+V 粘贴');
    assert.equal(await page.inputValue('#search-input'), '你好世界 hello');
    await context.close();
  });
});
