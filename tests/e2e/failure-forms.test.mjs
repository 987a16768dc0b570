// What the reader sees when something in a document cannot be shown: the source stays, marked.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { eventually, launchBrowser, makeFolder, newPage, startService, waitForDocument } from './harness.mjs';

const BROKEN = `# 出错的样子

坏公式 $\\frac{1}{$ 与好公式 $a^2$。

$$
\\begin{nosuchenv} x \\end{nosuchenv}
$$

\`\`\`mermaid
graph TD
  A --> ((((
\`\`\`

\`\`\`mermaid
graph LR
  X --> Y
\`\`\`

![不存在的图](missing.png)
`;

let service, browser, folder;
before(async () => {
  folder = makeFolder({ 'broken.md': BROKEN, 'plain.md': '# 纯文本\n\n$x+1$\n\n```mermaid\ngraph LR\n  P --> Q\n```\n' });
  service = await startService();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await service?.stop();
  folder?.cleanup();
});

test('broken formulas, diagrams and images keep their source in a marked form', async () => {
  const { page, errors, context } = await newPage(browser);
  await page.goto(service.pageUrl({ file: folder.path('broken.md') }));
  await waitForDocument(page);
  await page.waitForSelector('.mermaid-error', { timeout: 15_000 });
  await page.waitForSelector('.mermaid svg', { timeout: 15_000 });
  await page.waitForSelector('img.img-broken');
  const seen = await page.evaluate(() => ({
    mathErrors: [...document.querySelectorAll('.math-error')].map((e) => [e.textContent.trim(), e.title]),
    goodFormulas: document.querySelectorAll('.math-inline .katex').length,
    diagramErrors: [...document.querySelectorAll('pre.mermaid-error')].map((e) => e.textContent),
    drawn: document.querySelectorAll('.mermaid svg').length,
    image: (() => {
      const box = document.querySelector('img.img-broken').getBoundingClientRect();
      return { width: box.width, height: box.height, cursor: getComputedStyle(document.querySelector('img.img-broken')).cursor };
    })(),
    overlay: !document.getElementById('overlay-error').hidden,
  }));
  assert.deepEqual(seen.mathErrors, [
    ['\\frac{1}{', '公式渲染失败（原文已保留）'],
    ['\\begin{nosuchenv} x \\end{nosuchenv}', '公式渲染失败（原文已保留）'],
  ]);
  assert.equal(seen.goodFormulas, 1);
  assert.deepEqual(seen.diagramErrors, ['graph TD\n  A --> ((((\n']);
  assert.equal(seen.drawn, 1, 'the good diagram is drawn beside the broken one');
  assert.ok(seen.image.width >= 120 && seen.image.height >= 60, `broken image box ${JSON.stringify(seen.image)}`);
  assert.equal(seen.image.cursor, 'not-allowed');
  assert.equal(seen.overlay, false, 'nothing here is an error of the page');

  // A broken image does not zoom.
  await page.click('img.img-broken');
  assert.equal(await page.$eval('img.img-broken', (img) => img.classList.contains('img-zoom')), false);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a missing file shows the welcome screen and names the file', async () => {
  const { page, context } = await newPage(browser);
  const missing = folder.path('没有这个文件.md');
  await page.goto(service.pageUrl({ file: missing }));
  await page.waitForSelector('#overlay-error:not([hidden])');
  assert.equal(await page.textContent('#error-message'), `文件不存在：${missing}`);
  assert.equal(await page.isVisible('#welcome'), true);
  assert.equal(await page.textContent('#article'), '');
  assert.equal(await page.isVisible('#toc'), false);
  assert.equal(await page.title(), 'sorvel');
  await context.close();
});

test('bundles that cannot load leave formulas and diagrams as quiet source text', async () => {
  const { page, errors, context } = await newPage(browser);
  await page.route(/\/assets\/(math|mermaid)\.js$/, (route) => route.abort());
  await page.goto(service.pageUrl({ file: folder.path('plain.md') }));
  await waitForDocument(page);
  await page.waitForTimeout(500);
  const seen = await page.evaluate(() => ({
    formula: document.querySelector('.math-inline').textContent,
    diagram: document.querySelector('.mermaid').textContent,
    marked: document.querySelectorAll('.math-error, .mermaid-error, .katex, .mermaid svg').length,
    overlay: !document.getElementById('overlay-error').hidden,
  }));
  assert.deepEqual(seen, { formula: 'x+1', diagram: 'graph LR\n  P --> Q\n', marked: 0, overlay: false });
  assert.deepEqual(errors, []);
  await context.close();
});

test('a link to a document that is gone empties the view and says which', async () => {
  const gone = makeFolder({ 'a.md': '# A\n\n[去 B](b.md)\n', 'b.md': '# B\n' });
  try {
    const { page, context } = await newPage(browser);
    await page.goto(service.pageUrl({ file: gone.path('a.md') }));
    await waitForDocument(page);
    const { rmSync } = await import('node:fs');
    rmSync(gone.path('b.md'));
    await page.click('#article a');
    await page.waitForSelector('#overlay-error:not([hidden])');
    assert.equal(await page.textContent('#error-message'), `文件不存在：${gone.path('b.md')}`);
    await eventually(() => page.isVisible('#welcome'));
    await context.close();
  } finally {
    gone.cleanup();
  }
});
