// Search, zoom, the settings panel, help and about, driven by mouse and keys in Chromium.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { recordNativeMessages } from './editor-helpers.mjs';
import { eventually, newPage, screenshotPath, sharedFixture, waitForDocument } from './harness.mjs';

// Five finds of "foo", two of them split by formatting, one in a code block; "fo" + "o" across
// two paragraphs must not count.
const DOC = `# 搜索测试

**f**oo 和 *fo*o 都算。

普通的 FOO，还有 \`foo()\`。

\`\`\`python
print("foo")
\`\`\`

结尾是 fo

o 开头的段落。
`;

// A document large enough to be searched over many slices: every section's heading holds one
// find of "与 记录", split by the emphasis.
const SECTIONS = 3000;
const LARGE_DOC = Array.from({ length: SECTIONS }, (_, n) =>
  `## 第 ${n} 节：测量与 *记录*\n\n${'这一段是普通的说明文字，包含 **加粗** 和 `行内代码`。Some English words follow. '.repeat(6)}\n`).join('\n');

const fixture = sharedFixture({
  'search.md': DOC,
  '中文.md': '# 中文标题\n\n这是中文正文，搜索「中文」。\n',
  'large.md': LARGE_DOC,
});

async function openDoc(name = 'search.md', options = {}) {
  const opened = await newPage(fixture.browser, options);
  await opened.page.goto(fixture.service.pageUrl({ file: fixture.folder.path(name) }));
  await waitForDocument(opened.page);
  return opened;
}

const count = (page) => page.textContent('#search-count');
const countBecomes = (page, expected, message = `count ${expected}`) =>
  eventually(async () => (await count(page)) === expected, { message });
const currentText = (page) =>
  page.evaluate(() => [...document.querySelectorAll('mark.sorvel-hit-current')].map((m) => m.textContent).join(''));

describe('search', () => {
  test('finds across formatting step forward and back with wrap-around, and Escape restores the article', async () => {
    const { page, errors } = await openDoc();
    const before = await page.evaluate(() => document.getElementById('article').innerHTML);
    await page.keyboard.press('Control+f');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'search-input');
    await page.keyboard.type('foo');
    await countBecomes(page, '1/5');
    assert.equal(await currentText(page), 'foo');
    const seen = [];
    for (let i = 0; i < 5; i += 1) {
      await page.keyboard.press('Enter');
      seen.push([await count(page), (await currentText(page)).toLowerCase()]);
    }
    assert.deepEqual(seen.map(([c]) => c), ['2/5', '3/5', '4/5', '5/5', '1/5']);
    assert.ok(seen.every(([, text]) => text === 'foo'), JSON.stringify(seen));
    await page.keyboard.press('Shift+Enter');
    assert.equal(await count(page), '5/5');
    await page.click('#search-prev');
    assert.equal(await count(page), '4/5');
    await page.click('#search-next');
    assert.equal(await count(page), '5/5');
    await page.screenshot({ path: screenshotPath('search-finds') });

    await page.keyboard.press('Escape');
    const after = await page.evaluate(() => ({
      html: document.getElementById('article').innerHTML,
      open: !document.getElementById('searchbar').hidden,
      input: document.getElementById('search-input').value,
      count: document.getElementById('search-count').textContent,
    }));
    assert.deepEqual(after, { html: before, open: false, input: '', count: '0/0' });
    assert.deepEqual(errors, []);
    await page.context().close();
  });

  test('counts follow the query as it is typed, and no finds give 0/0', async () => {
    const { page } = await openDoc('中文.md', { colorScheme: 'dark', viewport: { width: 420, height: 700 } });
    await page.click('#btn-search');
    const cases = [['中文', '1/3'], ['中文标', '1/1'], ['不存在', '0/0'], ['', '0/0']];
    for (const [query, expected] of cases) {
      await page.fill('#search-input', query);
      await countBecomes(page, expected, query);
    }
    await page.fill('#search-input', '中文');
    await page.keyboard.press('Enter');
    await page.screenshot({ path: screenshotPath('search-dark-narrow') });
    await page.click('#search-close');
    assert.equal(await page.locator('mark').count(), 0);
    await page.context().close();
  });

  test('a large document is searched a slice at a time: view first, cancelled cleanly, stepping and wrapping', async () => {
    const { page, errors } = await openDoc('large.md', { viewport: { width: 900, height: 700 } });
    await eventually(() => page.evaluate((n) => document.querySelectorAll('#article h2').length === n, SECTIONS),
      { timeout: 30_000, message: 'whole document inserted' });
    const before = await page.evaluate(() => { window.__before = document.getElementById('article').innerHTML; return window.__before.length; });
    assert.ok(before > 1_000_000, `a large article (${before})`);
    const articleRestored = () => page.evaluate(() => document.getElementById('article').innerHTML === window.__before);
    await page.keyboard.press('Control+f');

    // Escape while the scan is under way: the marks of the first slice go and no more come.
    const midScan = await page.evaluate(() => {
      const input = document.getElementById('search-input');
      input.value = '与 记录';
      input.dispatchEvent(new Event('input'));
      return { count: document.getElementById('search-count').textContent, current: document.querySelectorAll('mark.sorvel-hit-current').length };
    });
    assert.match(midScan.count, /^1\/\d+…$/, 'still scanning after the first slice, the first find already marked');
    assert.equal(midScan.current, 2, 'a find split by the emphasis has two marks');
    await page.keyboard.press('Escape');
    assert.equal(await page.isHidden('#searchbar'), true);
    assert.equal(await articleRestored(), true);
    await page.waitForTimeout(300);
    assert.equal(await page.locator('#article mark').count(), 0, 'the cancelled scan marks nothing more');

    // A new query while the old one is being scanned replaces it whole.
    await page.keyboard.press('Control+f');
    await page.evaluate(() => {
      const input = document.getElementById('search-input');
      input.value = '测量';
      input.dispatchEvent(new Event('input'));
      input.value = '与 记录';
      input.dispatchEvent(new Event('input'));
    });
    await countBecomes(page, `1/${SECTIONS}`);
    const marks = await page.evaluate(() => {
      const texts = [...document.querySelectorAll('#article mark')].map((m) => m.textContent);
      return { total: texts.length, old: texts.filter((t) => t.includes('测量')).length };
    });
    assert.deepEqual(marks, { total: 2 * SECTIONS, old: 0 });

    // Wrapping both ways; the current find is scrolled into view.
    const currentInView = () => page.evaluate(() => {
      const mark = document.querySelector('mark.sorvel-hit-current');
      const view = document.getElementById('main').getBoundingClientRect();
      const box = mark.getBoundingClientRect();
      return box.top >= view.top && box.bottom <= view.bottom;
    });
    await page.keyboard.press('Shift+Enter');
    await countBecomes(page, `${SECTIONS}/${SECTIONS}`);
    await eventually(currentInView, { message: 'the last find in view' });
    assert.match(await currentText(page), /与 记录/);
    await page.keyboard.press('Enter');
    await countBecomes(page, `1/${SECTIONS}`);
    await eventually(currentInView, { message: 'the first find in view' });
    await page.keyboard.press('Escape');
    assert.equal(await articleRestored(), true);

    // From the middle of the document the first find marked is the one at the view, and the
    // count numbers it among all of them once the scan is done.
    // The smooth scroll to the first find may still be under way on a busy machine.
    const settled = () => page.evaluate(() => new Promise((resolve) => {
      const main = document.getElementById('main');
      const before = main.scrollTop;
      setTimeout(() => resolve(main.scrollTop === before), 200);
    }));
    await eventually(settled, { timeout: 10_000, message: 'scrolling settled' });
    await page.evaluate(() => {
      const main = document.getElementById('main');
      main.scrollTo({ top: main.scrollHeight / 2, behavior: 'instant' });
    });
    await eventually(settled, { timeout: 10_000, message: 'view settled in the middle' });
    await page.keyboard.press('Control+f');
    await page.keyboard.type('与 记录');
    // Looked at before the rest of the document is scanned, as the reader sees it.
    const nearView = await page.evaluate(() => {
      const view = document.getElementById('main').getBoundingClientRect();
      const top = document.querySelector('mark.sorvel-hit-current').getBoundingClientRect().top;
      return { near: top >= view.top - 1 && top < view.bottom + view.height, top, view: [view.top, view.bottom], scroll: document.getElementById('main').scrollTop };
    });
    assert.equal(nearView.near, true, `the current find is at the view, not scrolled to: ${JSON.stringify(nearView)}`);
    await eventually(async () => /^\d+\/\d+$/.test(await count(page)), { timeout: 30_000, message: 'scan done' });
    const [at, total] = (await count(page)).split('/').map(Number);
    assert.equal(total, SECTIONS);
    assert.ok(at > SECTIONS / 4 && at < (SECTIONS * 3) / 4, `current find ${at} near the middle`);
    await page.click('#search-close');
    assert.equal(await articleRestored(), true);
    assert.deepEqual(errors, []);
    await page.context().close();
  });

  test('a query typed over thousands of marks takes them out a slice at a time; closing takes them out at once', async () => {
    const { page, errors } = await openDoc('large.md', { viewport: { width: 900, height: 700 } });
    await eventually(() => page.evaluate((n) => document.querySelectorAll('#article h2').length === n, SECTIONS),
      { timeout: 30_000, message: 'whole document inserted' });
    await page.evaluate(() => { window.__before = document.getElementById('article').innerHTML; });
    const articleRestored = () => page.evaluate(() => document.getElementById('article').innerHTML === window.__before);
    // "的" is found six times in every section.
    const typeOver = (query) => page.evaluate((query) => {
      const input = document.getElementById('search-input');
      input.value = query;
      input.dispatchEvent(new Event('input'));
      return { count: document.getElementById('search-count').textContent, old: [...document.querySelectorAll('#article mark')].filter((m) => m.textContent === '的').length };
    }, query);
    await page.keyboard.press('Control+f');
    // The page opens at the reading position an earlier test left, so the current find may be any.
    const scanned = (total, message) => eventually(async () => new RegExp(`^\\d+/${total}$`).test(await count(page)), { timeout: 30_000, message });
    await typeOver('的');
    await scanned(6 * SECTIONS, 'all finds of the first query');

    const typed = await typeOver('与 记录');
    assert.equal(typed.count, '0/0…', 'the new query waits for the old marks');
    assert.ok(typed.old > 0 && typed.old < 6 * SECTIONS, `some old marks are left for later slices (${typed.old})`);
    await scanned(SECTIONS, 'the new query counted once the old marks are gone');
    const marks = await page.evaluate(() => [...document.querySelectorAll('#article mark')].map((m) => m.textContent));
    assert.equal(marks.length, 2 * SECTIONS);
    assert.ok(marks.every((text) => text !== '的'));

    // Emptying the field leaves nothing marked; a query typed over old marks and closed at once
    // leaves the article as it was.
    await typeOver('');
    await eventually(() => page.evaluate(() => document.querySelectorAll('#article mark').length === 0), { timeout: 30_000, message: 'marks gone' });
    assert.equal(await count(page), '0/0');
    await typeOver('的');
    await scanned(6 * SECTIONS, 'all finds again');
    await typeOver('记录');
    await page.click('#search-close');
    assert.equal(await articleRestored(), true);
    await page.waitForTimeout(300);
    assert.equal(await page.locator('#article mark').count(), 0, 'the query closed while waiting marks nothing');
    assert.deepEqual(errors, []);
    await page.context().close();
  });

  test('mod+F does nothing on the welcome screen', async () => {
    const { page } = await newPage(fixture.browser);
    await page.goto(fixture.service.pageUrl());
    await page.waitForSelector('#welcome:not([hidden])');
    await page.keyboard.press('Control+f');
    assert.equal(await page.isHidden('#searchbar'), true);
    await page.context().close();
  });
});

describe('zoom', () => {
  test('quick steps send one settings save with the last size; the size stops at its bounds', async () => {
    const { page } = await openDoc();
    const posts = [];
    page.on('request', (request) => {
      if (request.method() === 'POST' && new URL(request.url()).pathname === '/api/config') posts.push(request.postDataJSON());
    });
    // Five presses within one task, so that a busy machine cannot spread them past the delay.
    await page.evaluate(() => {
      for (let i = 0; i < 5; i += 1) window.dispatchEvent(new KeyboardEvent('keydown', { key: '=', ctrlKey: true, bubbles: true, cancelable: true }));
    });
    assert.equal(await page.textContent('#zoom-level'), '131%');
    await eventually(() => posts.length === 1, { message: 'one settings save' });
    await new Promise((r) => setTimeout(r, 600));
    assert.equal(posts.length, 1);
    assert.equal(posts[0].fontSize, 21);
    assert.equal((await fixture.service.api('/api/config')).body.fontSize, 21);

    const steps = [
      [() => page.click('#btn-zoom-in'), 10, '175%'],
      [() => page.click('#btn-zoom-out'), 20, '75%'],
      [() => page.keyboard.press('Control+0'), 1, '100%'],
      [() => page.keyboard.press('Control+-'), 1, '94%'],
      [() => page.evaluate(() => window.__sorvelMenuAction('zoom-in')), 1, '100%'],
      [() => page.evaluate(() => window.__sorvelMenuAction('zoom-reset')), 1, '100%'],
    ];
    for (const [step, times, label] of steps) {
      for (let i = 0; i < times; i += 1) await step();
      assert.equal(await page.textContent('#zoom-level'), label);
    }
    const fontSize = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--font-size'));
    assert.equal(fontSize.trim(), '16px');
    await eventually(async () => (await fixture.service.api('/api/config')).body.fontSize === 16, { message: 'reset stored' });
    await page.context().close();
  });
});

describe('overlays and keys', () => {
  test('help, about and settings open from buttons, keys and the menu; Escape closes the topmost first', async () => {
    const { page, errors } = await openDoc();
    await page.keyboard.press('F1');
    assert.equal(await page.isVisible('#help-overlay'), true);
    await page.screenshot({ path: screenshotPath('help-overlay') });
    await page.keyboard.press('F1');
    assert.equal(await page.isHidden('#help-overlay'), true);

    // Search open underneath the dialogs: Escape peels the layers off one at a time.
    await page.keyboard.press('Control+f');
    await page.evaluate(() => window.__sorvelMenuAction('about'));
    await page.evaluate(() => window.__sorvelMenuAction('help'));
    await page.evaluate(() => window.__sorvelMenuAction('settings'));
    const layers = () =>
      page.evaluate(() =>
        ['help-overlay', 'about-overlay', 'settings-overlay', 'searchbar'].filter((id) => !document.getElementById(id).hidden),
      );
    assert.deepEqual(await layers(), ['help-overlay', 'about-overlay', 'settings-overlay', 'searchbar']);
    const closedInOrder = [];
    for (let i = 0; i < 4; i += 1) {
      await page.keyboard.press('Escape');
      closedInOrder.push(await layers());
    }
    assert.deepEqual(closedInOrder, [
      ['about-overlay', 'settings-overlay', 'searchbar'],
      ['settings-overlay', 'searchbar'],
      ['searchbar'],
      [],
    ]);
    assert.match(await page.textContent('#about-version'), /^版本 \S+$/);

    // Close buttons and backdrop clicks.
    await page.click('#btn-help');
    await page.click('#help-close');
    await page.evaluate(() => window.__sorvelMenuAction('settings'));
    await page.mouse.click(5, 300);
    assert.deepEqual(await layers(), []);
    assert.deepEqual(errors, []);
    await page.context().close();
  });

  test('the settings panel lists the Markdown endings, and enabling one without the installed desktop entry says why', async () => {
    const { page } = await openDoc('search.md', { colorScheme: 'dark' });
    await page.click('#btn-settings');
    await eventually(async () => (await page.locator('#assoc-list .assoc-row').count()) === 3, { message: 'rows shown' });
    const panel = await page.evaluate(() => ({
      note: document.getElementById('assoc-platform-note').textContent,
      rows: [...document.querySelectorAll('#assoc-list .assoc-row .assoc-ext')].map((e) => e.textContent),
      checked: [...document.querySelectorAll('#assoc-list .assoc-row input')].map((box) => box.checked),
      hint: document.getElementById('assoc-hint').hidden,
      mdNote: document.querySelector('#assoc-list .assoc-row .assoc-note')?.textContent ?? '',
      focus: document.activeElement.id,
    }));
    assert.deepEqual(
      { ...panel, mdNote: undefined },
      {
        note: '（Linux：设为桌面项 sorvel.desktop 对应文件类型的默认应用，立即生效）',
        rows: ['.md', '.markdown', '.mdown'],
        checked: [false, false, false],
        hint: false,
        mdNote: undefined,
        focus: 'settings-close',
      },
    );
    // .md and .markdown are one MIME type on this desktop, and the row says so.
    assert.match(panel.mdNote, /与 \.markdown.* 同属 text\/markdown 类型/);
    await page.screenshot({ path: screenshotPath('settings-dark') });
    await page.click('#assoc-list .assoc-row input >> nth=0');
    await eventually(async () => (await page.locator('.toast-error').count()) === 1, { message: 'error toast' });
    assert.equal(
      await page.textContent('.toast-error'),
      '关联 .md 失败：文件关联需要已安装的桌面项 sorvel.desktop（开发版二进制不支持）',
    );
    assert.equal(await page.isChecked('#assoc-list .assoc-row input >> nth=0'), false);
    await page.click('#settings-close');
    assert.equal(await page.isHidden('#settings-overlay'), true);
    await page.context().close();
  });

  test('in the desktop window, Escape with nothing open asks to close the window, and mod+W closes it', async () => {
    const opened = await newPage(fixture.browser);
    await recordNativeMessages(opened.context);
    const { page } = opened;
    await page.goto(fixture.service.pageUrl({ file: fixture.folder.path('search.md') }));
    await waitForDocument(page);
    await page.keyboard.press('Escape');
    await page.keyboard.press('Control+w');
    await page.keyboard.press('Control+q');
    await eventually(async () => (await page.evaluate(() => window.nativeMessages.filter((m) => m === 'close-window').length)) === 3, {
      message: 'three close requests',
    });
    await page.context().close();
  });

  test('without a desktop window, mod+W and mod+Q are left to the browser', async () => {
    const { page } = await openDoc();
    const prevented = await page.evaluate(() =>
      ['w', 'q'].map((key) => {
        const event = new KeyboardEvent('keydown', { key, ctrlKey: true, bubbles: true, cancelable: true });
        window.dispatchEvent(event);
        return event.defaultPrevented;
      }),
    );
    assert.deepEqual(prevented, [false, false]);
    await page.context().close();
  });
});
