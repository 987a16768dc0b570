// Reading the example folder's feature document the way a user does: code with headers and a
// working copy button, typeset formulas, a drawn diagram, an outline that follows the scroll,
// the reading position after a reload, and both themes.
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  eventually, launchBrowser, newPage, repoRoot, screenshotPath, startService, waitForDocument,
} from './harness.mjs';

let service, browser, examples, features;
before(async () => {
  // A copy, so that nothing the service does can touch the repository's own files.
  examples = mkdtempSync(join(tmpdir(), 'sorvel-examples-'));
  cpSync(join(repoRoot, 'examples'), examples, { recursive: true });
  features = join(examples, 'guide/features.md');
  service = await startService();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await service?.stop();
  rmSync(examples, { recursive: true, force: true });
});

async function openFeatures(options = {}) {
  const opened = await newPage(browser, { viewport: { width: 1280, height: 560 }, ...options });
  await opened.page.goto(service.pageUrl({ file: features }));
  await waitForDocument(opened.page);
  return opened;
}

// Distance of a heading's top from the top of the scrolling area.
const headingOffset = (page, id) => page.evaluate((headingId) => {
  const heading = document.getElementById(headingId);
  return heading.getBoundingClientRect().top - document.getElementById('main').getBoundingClientRect().top;
}, id);

// An instant jump of the view, after any smooth scroll the page started has been stopped.
async function scrollTo(page, top) {
  await page.evaluate((offset) => document.getElementById('main').scrollTo({ top: offset, behavior: 'instant' }), top);
  await page.waitForTimeout(100);
}

const activeOutlineLink = (page) => page.evaluate(() => document.querySelector('#toc-nav a.active')?.getAttribute('href') ?? null);

describe('the example document', () => {
  test('code blocks have a language header and a copy button that fills the clipboard', async () => {
    const { page, errors, context } = await openFeatures({ permissions: ['clipboard-read', 'clipboard-write'] });
    const blocks = await page.$$eval('.code-block', (all) => all.map((block) => ({
      language: block.querySelector('.code-header .code-lang')?.textContent,
      button: block.querySelector('.code-header button.code-copy')?.textContent,
      coloured: block.querySelectorAll('pre > code span').length,
      code: block.querySelector('pre > code').textContent,
    })));
    assert.deepEqual(blocks.map((b) => [b.language, b.button]), [['rust', 'Copy'], ['python', 'Copy']]);
    assert.ok(blocks.every((b) => b.coloured > 5), 'the service highlighted the code');
    // The keyword colour reaches the page: "fn" is not drawn in the text colour.
    const [keyword, text] = await page.$eval('.code-block code', (code) => {
      const fn = [...code.querySelectorAll('span')].find((s) => s.textContent === 'fn');
      return [getComputedStyle(fn).color, getComputedStyle(document.body).color];
    });
    assert.notEqual(keyword, text);

    await page.click('.code-block:nth-of-type(1) .code-copy');
    const python = page.locator('.code-block').nth(1);
    await python.locator('.code-copy').click();
    await eventually(async () => (await python.locator('.code-copy').textContent()) === 'Copied');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), blocks[1].code);
    // The label comes back on its own.
    await eventually(async () => (await python.locator('.code-copy').textContent()) === 'Copy', { timeout: 3_000 });
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('formulas are typeset and the diagram is drawn', async () => {
    const { page, errors, context } = await openFeatures();
    await page.waitForSelector('.mermaid svg', { timeout: 15_000 });
    const state = await page.evaluate(() => ({
      inline: document.querySelectorAll('.math-inline .katex').length,
      display: document.querySelectorAll('.math-display .katex-display').length,
      errors: document.querySelectorAll('.math-error, .mermaid-error').length,
      diagramText: document.querySelector('.mermaid svg').textContent,
      // What assistive technology is told instead of a MathML copy of each formula.
      spoken: [...document.querySelectorAll('.math-inline, .math-display')].map((e) => [e.getAttribute('role'), e.getAttribute('aria-label')]),
      mathml: document.querySelectorAll('#article math, #article .katex-mathml').length,
    }));
    assert.deepEqual([state.inline, state.display, state.errors], [1, 1, 0]);
    assert.deepEqual(state.spoken, [['math', 'e^{i\\pi} + 1 = 0'], ['math', '\\int_{-\\infty}^{\\infty} e^{-x^2}\\,dx = \\sqrt{\\pi}']]);
    assert.equal(state.mathml, 0);
    assert.match(state.diagramText, /Markdown 文件/);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the outline lists the headings and follows the heading being read', async () => {
    const { page, errors, context } = await openFeatures();
    assert.equal(await page.isVisible('#toc'), true);
    const links = await page.$$eval('#toc-nav a', (all) => all.map((a) => a.getAttribute('href')));
    assert.deepEqual(links, ['#功能一览', '#代码高亮', '#数学公式', '#图表', '#任务列表与脚注']);
    await page.waitForSelector('.mermaid svg', { timeout: 15_000 });

    for (const id of ['图表', '数学公式', '代码高亮']) {
      await page.evaluate((headingId) => {
        const main = document.getElementById('main');
        const top = document.getElementById(headingId).getBoundingClientRect().top - main.getBoundingClientRect().top;
        main.scrollTo({ top: main.scrollTop + top - 20, behavior: 'instant' });
      }, id);
      await eventually(async () => (await activeOutlineLink(page)) === `#${id}`, { message: `outline on ${id}` });
    }
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a click on an outline entry keeps it marked while the scroll passes other headings', async () => {
    const { page, context } = await openFeatures();
    await page.click('#toc-nav a[href="#任务列表与脚注"]');
    const seen = new Set();
    const end = Date.now() + 900;
    while (Date.now() < end) seen.add(await activeOutlineLink(page));
    assert.deepEqual([...seen], ['#任务列表与脚注']);
    await context.close();
  });

  test('the reading position comes back after a reload', async () => {
    const { page, context } = await openFeatures();
    await page.waitForSelector('.mermaid svg', { timeout: 15_000 });
    await page.evaluate(() => {
      const main = document.getElementById('main');
      const top = document.getElementById('图表').getBoundingClientRect().top - main.getBoundingClientRect().top;
      main.scrollTo({ top: main.scrollTop + top - 10, behavior: 'instant' });
    });
    await eventually(async () => {
      const { body } = await service.api(`/api/history?path=${encodeURIComponent(features)}`);
      return body.position?.anchor === '图表';
    }, { message: 'the position reached the service' });

    await page.reload();
    await waitForDocument(page);
    // The heading sits at the top again, with the room headings keep above them.
    await eventually(async () => {
      const offset = await headingOffset(page, '图表');
      return offset >= 0 && offset <= 80;
    }, { message: 'the heading back at the top' });
    await context.close();
  });

  test('a start asks for its settings, its document and the reading position together', async () => {
    const { page, context } = await openFeatures();
    const asked = [];
    page.on('request', (request) => asked.push(new URL(request.url()).pathname));
    let releaseSettings;
    const settingsHeld = new Promise((resolve) => { releaseSettings = resolve; });
    await page.route((url) => url.pathname === '/api/config', async (route) => {
      await settingsHeld;
      await route.continue();
    });
    await page.reload();
    await eventually(() => asked.includes('/api/document') && asked.includes('/api/history'),
      { message: 'the document and its position asked for while the settings were on their way' });
    releaseSettings();
    await waitForDocument(page);
    await page.waitForTimeout(300);
    // The answers sent ahead were used, not asked for again.
    assert.deepEqual(['/api/config', '/api/document', '/api/history'].map((path) => asked.filter((each) => each === path).length), [1, 1, 1]);
    await context.close();
  });
});

describe('themes', () => {
  test('light and dark both render the document; a switch redraws the diagram', async () => {
    const { page, errors, context } = await openFeatures({ viewport: { width: 1280, height: 900 } });
    await page.waitForSelector('.mermaid svg', { timeout: 15_000 });
    await scrollTo(page, 0);
    await page.screenshot({ path: screenshotPath('reading-light') });
    const lightBackground = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    const lightDiagram = await page.$eval('.mermaid svg', (svg) => svg.outerHTML);

    await page.click('#btn-theme');
    assert.equal(await page.getAttribute('html', 'data-theme'), 'dark');
    assert.match(await page.getAttribute('#btn-theme', 'title'), /当前：深色，点击切换到浅色/);
    await eventually(async () => (await page.$eval('.mermaid svg', (svg) => svg.outerHTML)) !== lightDiagram,
      { timeout: 10_000, message: 'the diagram redrawn' });
    await page.waitForSelector('.mermaid svg');
    await scrollTo(page, 400);
    assert.notEqual(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), lightBackground);
    await page.screenshot({ path: screenshotPath('reading-dark') });

    // The setting is stored: a new page opens dark.
    await eventually(async () => (await service.api('/api/config')).body.theme === 'dark');
    await page.click('#btn-theme');
    await eventually(async () => (await service.api('/api/config')).body.theme === 'light');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a narrow window keeps the text readable', async () => {
    const { page, context } = await openFeatures({ viewport: { width: 520, height: 800 } });
    await page.waitForSelector('.mermaid svg', { timeout: 15_000 });
    await scrollTo(page, 0);
    await page.screenshot({ path: screenshotPath('reading-narrow') });
    const overflow = await page.evaluate(() => {
      const article = document.getElementById('article');
      return article.scrollWidth - article.clientWidth;
    });
    assert.ok(overflow <= 1, `the article spills ${overflow} px sideways`);
    await context.close();
  });
});
