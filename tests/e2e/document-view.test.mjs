// Moving around a document: links between documents, anchors, web addresses, the outline's
// branches, a document without headings, zooming images.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { eventually, makeFolder, newPage, sharedFixture, waitForDocument } from './harness.mjs';

// A one-pixel PNG, so the image loads.
const PIXEL = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
const filler = (n) => Array.from({ length: n }, (_, i) => `第 ${i} 段：${'正文文字。'.repeat(30)}\n`).join('\n');

const fixture = sharedFixture({
    'index.md': `# 首页\n\n[去第二篇的细节](sub/second.md#细节) · [跳到结尾](#结尾) · [源代码](code.py) · [网站](https://example.invalid/page)\n\n![像素](pixel.png)\n\n${filler(30)}\n## 结尾\n\n${filler(30)}\n`,
    'sub/second.md': `# 第二篇\n\n${filler(30)}\n### 深处\n\n${filler(5)}\n## 细节\n\n${filler(30)}\n`,
    'code.py': 'def greet():\n    return "你好"\n',
    'pixel.png': PIXEL,
    'plain.md': '没有标题的文档，只有一段文字。\n',
    'tree.md': `# A\n\n${filler(3)}\n### A1\n\n${filler(3)}\n## A2\n\n${filler(3)}\n#### A2a\n\n${filler(20)}\n# B\n\n${filler(20)}\n`,
  });

async function open(file, params = {}) {
  const opened = await newPage(fixture.browser, { viewport: { width: 1200, height: 700 } });
  // Nothing may leave the machine, whatever a click does.
  await opened.context.route((url) => url.hostname !== '127.0.0.1', (route) => route.abort());
  await opened.page.goto(fixture.service.pageUrl({ file: fixture.folder.path(file), ...params }));
  await waitForDocument(opened.page);
  return opened;
}

const headingTop = (page, id) => page.evaluate((headingId) => {
  const heading = document.getElementById(headingId);
  return heading ? heading.getBoundingClientRect().top - document.getElementById('main').getBoundingClientRect().top : null;
}, id);
const scrollTop = (page) => page.evaluate(() => document.getElementById('main').scrollTop);

test('links open documents at their anchor, scroll to anchors, open files in the viewer', async () => {
  const { page, errors, context } = await open('index.md');
  await page.click('#article a[href^="#"]');
  await eventually(async () => Math.abs((await headingTop(page, '结尾')) - 64) < 24, { message: 'the anchor at the top' });

  await page.click('#article a[href^="/api/document"]');
  await eventually(async () => (await page.textContent('#doc-title')) === '第二篇');
  await eventually(async () => Math.abs((await headingTop(page, '细节')) - 64) < 24, { message: 'the linked heading at the top' });
  assert.equal(new URL(page.url()).searchParams.get('file'), fixture.folder.path('index.md'), 'no navigation happened');

  assert.deepEqual(errors, []);
  await context.close();

  const other = await open('index.md');
  await other.page.click('#article a[href^="/api/assets"]');
  await eventually(async () => (await other.page.textContent('#doc-title')) === 'code');
  assert.match(await other.page.textContent('#article'), /def greet/);
  assert.equal(await other.page.textContent('.code-lang'), 'py');
  await other.context.close();
});

test('a web address opens outside the page, never in it', async () => {
  const { page, context } = await open('index.md');
  // Stop the browser's own handling after the page's handler has run.
  await page.evaluate(() => window.addEventListener('click', (event) => event.preventDefault()));
  await page.click('#article a[href^="https:"]');
  const link = await page.$eval('#article a[href^="https:"]', (a) => [a.target, a.rel]);
  assert.deepEqual(link, ['_blank', 'noopener noreferrer']);
  assert.equal(await page.textContent('#doc-title'), '首页');
  await context.close();
});

test('an anchor that matches nothing leaves the view at the top', async () => {
  const { page, errors, context } = await open('index.md', { anchor: '没有这一节' });
  await page.waitForTimeout(300);
  assert.equal(await scrollTop(page), 0);
  assert.equal(await page.isVisible('#overlay-error'), false);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a document without headings has no outline, and the toggle leaves it so', async () => {
  const { page, context } = await open('plain.md');
  assert.equal(await page.isVisible('#toc'), false);
  await page.click('#btn-toc');
  assert.equal(await page.isVisible('#toc'), false);
  assert.equal(await page.isVisible('#toc-resizer'), false);
  await context.close();
});

test('the outline toggle hides and shows the sidebar of a document with headings', async () => {
  const { page, context } = await open('tree.md');
  assert.equal(await page.isVisible('#toc'), true);
  await page.click('#btn-toc');
  assert.deepEqual([await page.isVisible('#toc'), await page.isVisible('#toc-resizer')], [false, false]);
  await page.click('#btn-toc');
  assert.equal(await page.isVisible('#toc'), true);
  await context.close();
});

test('outline branches fold, and reading inside a folded branch opens it', async () => {
  const { page, context } = await open('tree.md');
  const shape = await page.evaluate(() => {
    const describe = (list) => [...list.children].map((item) => {
      const link = item.querySelector(':scope > a').textContent;
      const inner = item.querySelector(':scope > ul');
      return inner ? [link, describe(inner)] : link;
    });
    return describe(document.querySelector('#toc-nav > ul'));
  });
  assert.deepEqual(shape, [['A', ['A1', ['A2', ['A2a']]]], 'B']);

  const itemOf = (text) => page.locator('#toc-nav li', { has: page.locator(`:scope > a:text-is("${text}")`) });
  await itemOf('A').locator(':scope > .toc-toggle').click();
  assert.equal(await itemOf('A').getAttribute('class'), 'has-children collapsed');
  assert.equal(await page.isVisible('#toc-nav a:text-is("A1")'), false);
  assert.equal(await scrollTop(page), 0, 'a toggle does not follow the link');

  // Reading A2a opens the branches above it.
  await page.evaluate(() => {
    const main = document.getElementById('main');
    const heading = document.getElementById('a2a');
    main.scrollTo({ top: main.scrollTop + heading.getBoundingClientRect().top - main.getBoundingClientRect().top - 10, behavior: 'instant' });
  });
  await eventually(async () => (await page.getAttribute('#toc-nav a.active', 'href')) === '#a2a', { message: 'A2a active' });
  assert.equal(await itemOf('A').getAttribute('class'), 'has-children');
  assert.equal(await page.isVisible('#toc-nav a:text-is("A2a")'), true);
  await context.close();
});

test('an image zooms on click and back', async () => {
  const { page, context } = await open('index.md');
  const image = page.locator('#article img');
  await eventually(() => image.evaluate((img) => img.complete && img.naturalWidth === 1));
  assert.equal(await image.getAttribute('data-sorvel-decorated'), '1');
  await image.click();
  assert.match(await image.getAttribute('class'), /img-zoom/);
  assert.equal(await image.evaluate((img) => getComputedStyle(img).cursor), 'zoom-out');
  await image.click();
  assert.doesNotMatch((await image.getAttribute('class')) ?? '', /img-zoom/);
  await context.close();
});
