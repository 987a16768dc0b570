// Exporting the open document as a user does: the toolbar's export menu in a plain browser
// downloads a file that, opened from disk with nothing else reachable, looks like the page; PDF
// goes through the print window; PNG is refused; in the desktop window the shell gets the file.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { describe, test } from 'node:test';
import { eventually, newPage, screenshotPath, sharedFixture, waitForDocument } from './harness.mjs';

const DOCUMENT = `# 导出测试: 中文/标题

正文里有行内公式 $E = mc^2$ 和中文文字。

\`\`\`js
function greet(name) {
  return \`你好，\${name}\`; // 注释
}
\`\`\`

$$
\\int_0^1 x^2\\,dx = \\frac{1}{3}
$$

\`\`\`mermaid
graph LR
  A[开始] --> B[结束]
\`\`\`

![本地图片](swatch.png)

![远程图片](https://example.invalid/remote.png)
`;

// Large enough to be shown a piece at a time, with a formula in every section and a diagram at
// the end, far from the view.
const LARGE_SECTIONS = 3000;
const LARGE_DOCUMENT = `# 长文档\n\n${Array.from({ length: LARGE_SECTIONS }, (_, i) =>
  `## 第 ${i + 1} 节\n\n这一节的公式是 $x_{${i + 1}}^2 + y$，后面还有一些文字。`).join('\n\n')}

\`\`\`mermaid
graph LR
  A[开始] --> B[结束]
\`\`\`
`;

const fixture = sharedFixture({ 'notes/导出 测试.md': DOCUMENT, 'notes/长文档.md': LARGE_DOCUMENT });

// A real PNG for the document to show, drawn by the browser itself.
async function writeSwatch(browser, path) {
  const { context, page } = await newPage(browser, { viewport: { width: 120, height: 60 } });
  await page.setContent('<body style="margin:0;background:linear-gradient(90deg,#d33,#36c)"></body>');
  writeFileSync(path, await page.screenshot());
  await context.close();
}

async function openDocument({ colorScheme = 'light', native = false } = {}) {
  const file = fixture.folder.path('notes/导出 测试.md');
  await writeSwatch(fixture.browser, fixture.folder.path('notes/swatch.png'));
  const opened = await newPage(fixture.browser, { colorScheme });
  if (native) {
    await opened.page.addInitScript(() => {
      window.__posted = [];
      window.ipc = { postMessage: (text) => window.__posted.push(text) };
    });
  }
  await opened.page.goto(fixture.service.pageUrl({ file }));
  await waitForDocument(opened.page);
  // Formulas typeset, the diagram drawn and the image loaded: the page as the reader sees it.
  await opened.page.waitForFunction(() => document.querySelectorAll('#article .katex').length === 2
    && document.querySelector('#article .mermaid svg')
    && document.querySelector('#article img[alt="本地图片"]').complete, undefined, { timeout: 15_000 });
  return opened;
}

async function chooseExport(page, label) {
  await page.click('#btn-export');
  await page.locator('.ctx-menu [role="menuitem"]', { hasText: label }).click();
}

const lastToast = (page) => page.locator('#toast-host .toast').last();

// Share of pixels that differ noticeably between two PNG screenshots of the same size, measured
// by drawing both into a canvas.
async function pixelDifference(page, a, b) {
  return page.evaluate(async ([first, second]) => {
    const load = async (base64) => createImageBitmap(await (await fetch(`data:image/png;base64,${base64}`)).blob());
    const [x, y] = await Promise.all([load(first), load(second)]);
    // Column widths may round a pixel apart; more than that is a different layout.
    if (Math.abs(x.width - y.width) > 2 || Math.abs(x.height - y.height) > 2) return { sizes: [x.width, x.height, y.width, y.height] };
    const width = Math.min(x.width, y.width);
    const height = Math.min(x.height, y.height);
    const pixels = (bitmap) => {
      const canvas = new OffscreenCanvas(width, height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      return context.getImageData(0, 0, width, height).data;
    };
    const [p, q] = [pixels(x), pixels(y)];
    // A pixel matches when one of its neighbours in the other picture has about its colour, so
    // text set a fraction of a pixel apart still matches while a missing colour or glyph does not.
    const close = (i, j) => Math.abs(p[i] - q[j]) + Math.abs(p[i + 1] - q[j + 1]) + Math.abs(p[i + 2] - q[j + 2]) <= 48;
    let differing = 0;
    for (let row = 0; row < height; row += 1) {
      for (let column = 0; column < width; column += 1) {
        const i = (row * width + column) * 4;
        let matched = false;
        for (let dy = -1; dy <= 1 && !matched; dy += 1) {
          for (let dx = -1; dx <= 1 && !matched; dx += 1) {
            const r = row + dy;
            const c = column + dx;
            if (r >= 0 && r < height && c >= 0 && c < width) matched = close(i, (r * width + c) * 4);
          }
        }
        if (!matched) differing += 1;
      }
    }
    return { share: differing / (width * height) };
  }, [a.toString('base64'), b.toString('base64')]);
}

// The exported file in a fresh browser context that can reach nothing but the file itself.
async function openFromDisk(path) {
  const opened = await newPage(fixture.browser);
  const fetched = [];
  await opened.context.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith('file:') || url.startsWith('data:')) return route.continue();
    fetched.push(url);
    return route.abort();
  });
  await opened.page.goto(pathToFileURL(path).href);
  await opened.page.evaluate(() => document.fonts.ready);
  return { ...opened, fetched };
}

// Share of pixels allowed to differ: text lines up exactly; a drawing's and an image's box may
// round to a different pixel row, which a lost diagram or image would exceed many times over.
const COMPARED_PARTS = [
  { name: 'code', selector: 'pre', limit: 0.005 },
  { name: 'display-formula', selector: '.math-display', limit: 0.005 },
  { name: 'diagram', selector: '.mermaid', limit: 0.03 },
  { name: 'image', selector: 'img[alt="本地图片"]', limit: 0.03 },
];

describe('HTML export in a browser', () => {
  test('the downloaded file opens from disk and renders like the page', async () => {
    const { context, page, errors } = await openDocument();
    const downloading = page.waitForEvent('download');
    await chooseExport(page, '导出为 HTML…');
    const download = await downloading;
    assert.equal(download.suggestedFilename(), '导出测试__中文_标题.html');
    const saved = join(fixture.folder.root, 'exported.html');
    await download.saveAs(saved);
    await eventually(async () => (await lastToast(page).textContent()) === '已导出 导出测试__中文_标题.html（浏览器下载）',
      { message: 'download toast' });
    await page.screenshot({ path: screenshotPath('export-page-light') });

    const disk = await openFromDisk(saved);
    await disk.page.screenshot({ path: screenshotPath('export-file-light'), fullPage: true });
    const facts = await disk.page.evaluate(() => ({
      title: document.title,
      rootClass: document.documentElement.className,
      copyButtons: document.querySelectorAll('.code-copy').length,
      zoomed: document.querySelectorAll('.img-zoom').length,
      localImage: document.querySelector('img[alt="本地图片"]').getAttribute('src').slice(0, 22),
      localImageWidth: document.querySelector('img[alt="本地图片"]').naturalWidth,
      remoteImage: document.querySelector('img[alt="远程图片"]').getAttribute('src'),
      mathFontLoaded: document.fonts.check('20px KaTeX_Main') && [...document.fonts].some((f) => f.family.includes('KaTeX') && f.status === 'loaded'),
      scripts: document.scripts.length,
    }));
    assert.deepEqual(facts, {
      title: '导出测试: 中文/标题',
      rootClass: 'sorvel-export',
      copyButtons: 0,
      zoomed: 0,
      localImage: 'data:image/png;base64,',
      localImageWidth: 120,
      remoteImage: 'https://example.invalid/remote.png',
      mathFontLoaded: true,
      scripts: 0,
    });
    // Only the remote image was asked for; fonts and the local image came from the file.
    assert.deepEqual(disk.fetched, ['https://example.invalid/remote.png']);

    const differences = {};
    for (const { name, selector } of COMPARED_PARTS) {
      // Both copies are set at the same fraction of a pixel, so that their edges blend alike.
      const pageBox = await page.locator(`#article ${selector}`).first().boundingBox();
      await disk.page.evaluate(([partSelector, left, top]) => {
        const article = document.querySelector('article');
        article.style.transform = '';
        const box = article.querySelector(partSelector).getBoundingClientRect();
        const fraction = (value) => value - Math.floor(value);
        article.style.transform = `translate(${fraction(left) - fraction(box.left)}px, ${fraction(top) - fraction(box.top)}px)`;
      }, [selector, pageBox.x, pageBox.y]);
      const onPage = await page.locator(`#article ${selector}`).first().screenshot({ path: screenshotPath(`export-part-page-${name}`) });
      const onDisk = await disk.page.locator(`article ${selector}`).first().screenshot({ path: screenshotPath(`export-part-file-${name}`) });
      differences[name] = await pixelDifference(disk.page, onPage, onDisk);
    }
    for (const { name, limit } of COMPARED_PARTS) {
      const { share } = differences[name];
      assert.ok(share !== undefined && share < limit, `${name} differs: ${JSON.stringify(differences)}`);
    }
    assert.deepEqual(errors, []);
    await disk.context.close();
    await context.close();
  });

  test('a large document is exported whole, however little of it has been drawn yet', async () => {
    const { context, page } = await newPage(fixture.browser);
    await page.goto(fixture.service.pageUrl({ file: fixture.folder.path('notes/长文档.md') }));
    await waitForDocument(page);
    assert.equal(await page.evaluate(() => document.getElementById('article').classList.contains('large-document')), true);
    const downloading = page.waitForEvent('download');
    await chooseExport(page, '导出为 HTML…');
    const saved = join(fixture.folder.root, 'exported-large.html');
    await (await downloading).saveAs(saved);

    const disk = await openFromDisk(saved);
    const facts = await disk.page.evaluate(() => {
      const article = document.querySelector('article');
      const headings = article.querySelectorAll('h2');
      return {
        sections: headings.length,
        last: headings[headings.length - 1].textContent,
        formulas: article.querySelectorAll('.math-inline').length,
        typeset: article.querySelectorAll('.math-inline .katex').length,
        diagram: Boolean(article.querySelector('.mermaid svg')),
        // Every piece laid out: nothing is skipped with an estimated height.
        skipped: [...article.querySelectorAll('.article-group, .article-piece')]
          .filter((box) => getComputedStyle(box).contentVisibility !== 'visible').length,
      };
    });
    assert.deepEqual(facts, {
      sections: LARGE_SECTIONS,
      last: `第 ${LARGE_SECTIONS} 节`,
      formulas: LARGE_SECTIONS,
      typeset: LARGE_SECTIONS,
      diagram: true,
      skipped: 0,
    });
    await disk.context.close();
    await context.close();
  });

  test('exporting from the dark theme gives the same readable light sheet', async () => {
    const { context, page } = await openDocument({ colorScheme: 'dark' });
    await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'dark'));
    const downloading = page.waitForEvent('download');
    await chooseExport(page, '导出为 HTML…');
    const saved = join(fixture.folder.root, 'exported-dark.html');
    await (await downloading).saveAs(saved);
    const disk = await openFromDisk(saved);
    await disk.page.screenshot({ path: screenshotPath('export-file-dark'), fullPage: true });
    const colours = await disk.page.evaluate(() => {
      const body = getComputedStyle(document.body);
      return { background: body.backgroundColor, text: body.color };
    });
    assert.deepEqual(colours, { background: 'rgb(255, 255, 255)', text: 'rgb(26, 26, 26)' });
    await disk.context.close();
    await context.close();
  });
});

describe('other formats and hosts', () => {
  test('PDF opens the print window holding the document; PNG is refused and nothing downloads', async () => {
    const { context, page } = await openDocument();
    const downloads = [];
    page.on('download', (download) => downloads.push(download.suggestedFilename()));
    // The article's own menu carries the same entries as the toolbar's.
    await page.click('#article h1', { button: 'right' });
    const popup = page.waitForEvent('popup');
    await page.locator('.ctx-menu [role="menuitem"]', { hasText: '导出为 PDF…' }).click();
    const printWindow = await popup;
    await printWindow.waitForFunction(() => document.querySelectorAll('article .katex').length === 2);
    assert.equal(await printWindow.evaluate(() => document.documentElement.className), 'sorvel-export');
    await eventually(async () => (await lastToast(page).textContent()) === '已打开打印窗口（选择「另存为 PDF」保存 导出测试__中文_标题.pdf）',
      { message: 'print toast' });

    await chooseExport(page, '导出为图片（PNG）…');
    await eventually(async () => (await lastToast(page).textContent()) === '浏览器模式暂不支持图片导出，请使用桌面版（GUI 模式）',
      { message: 'refusal toast' });
    assert.equal(await lastToast(page).getAttribute('class'), 'toast toast-error');
    await page.screenshot({ path: screenshotPath('export-png-refused') });
    assert.deepEqual(downloads, []);
    await context.close();
  });

  test('a blocked pop-up is explained', async () => {
    const { context, page } = await openDocument();
    await page.evaluate(() => { window.open = () => null; });
    await chooseExport(page, '导出为 PDF…');
    await eventually(async () => (await lastToast(page).textContent()) === '弹出打印窗口被拦截，请允许弹出窗口后重试',
      { message: 'blocked toast' });
    await context.close();
  });

  test('without a document there is nothing to export', async () => {
    const { context, page } = await newPage(fixture.browser);
    await page.goto(fixture.service.pageUrl());
    await page.waitForFunction(() => !document.getElementById('welcome').hidden);
    assert.equal(await page.locator('#btn-export').isDisabled(), true);
    await page.evaluate(() => window.__sorvelMenuAction('export-html'));
    await eventually(async () => (await lastToast(page).textContent()) === '没有可导出的文档', { message: 'empty toast' });
    await context.close();
  });

  test('in the desktop window each format goes to the shell, which reports back', async () => {
    const { context, page } = await openDocument({ native: true });
    const cases = [
      { action: 'export-html', format: 'html', toast: '正在导出 导出测试__中文_标题.html…' },
      { action: 'export-pdf', format: 'pdf', toast: '正在生成 导出测试__中文_标题.pdf…' },
      { action: 'export-png', format: 'png', toast: '正在生成 导出测试__中文_标题.png…' },
    ];
    for (const { action, format, toast } of cases) {
      await page.evaluate(() => { window.__posted = []; });
      await page.evaluate((id) => window.__sorvelMenuAction(id), action);
      const message = JSON.parse(await eventually(() => page.evaluate(() => window.__posted.find((text) => text.startsWith('{')))));
      assert.deepEqual(Object.keys(message), ['type', 'format', 'name', 'html']);
      assert.deepEqual([message.type, message.format, message.name], ['export', format, '导出测试__中文_标题']);
      assert.match(message.html, /^<!doctype html>\n<html lang="zh-CN" class="sorvel-export">\n[^]*<title>导出测试: 中文\/标题<\/title>[^]*<\/html>\n$/);
      assert.match(message.html, /url\("data:font\/woff2;base64,/);
      await eventually(async () => (await lastToast(page).textContent()) === toast, { message: `${format} toast` });
    }
    const reports = [
      { ok: true, message: '已导出到 /tmp/a.html', className: 'toast' },
      { ok: false, message: '写入失败：权限不足', className: 'toast toast-error' },
    ];
    for (const { ok, message, className } of reports) {
      await page.evaluate((report) => window.__sorvelExportDone(report), { ok, message, path: null });
      await eventually(async () => (await lastToast(page).textContent()) === message, { message: 'report toast' });
      assert.equal(await lastToast(page).getAttribute('class'), className);
    }
    await context.close();
  });
});
