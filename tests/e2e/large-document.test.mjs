// A large document goes into the page a piece at a time and is rendered where the reader is
// first; in the end the page holds exactly what rendering it all at once would give.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { eventually, newPage, sharedFixture, waitForDocument } from './harness.mjs';

const SECTIONS = 900;
const section = (n) => `## 第 ${n} 节

正文 $x_{${n}}^2$ 与 $\\alpha + ${n}$，还有一些文字，让这一段像真正的笔记。

$$
\\sum_{k=1}^{${n}} k = \\frac{${n}(${n}+1)}{2}
$$

\`\`\`js
const value${n} = ${n};
\`\`\`
`;

// No formulas, so that each block shows exactly the HTML the service sent (plus a code header).
const PLAIN_SECTIONS = 2500;
const plainSection = (n) => `## 小节 ${n}\n\n第 ${n} 段，带 **加粗** 与 [链接](#小节-${n})。\n\n- 甲 ${n}\n- 乙\n\n\`\`\`python\nprint(${n})\n\`\`\`\n`;

const fixture = sharedFixture({
  'large.md': `# 大文档\n\n${Array.from({ length: SECTIONS }, (_, n) => section(n)).join('\n')}`,
  'plain-large.md': Array.from({ length: PLAIN_SECTIONS }, (_, n) => plainSection(n)).join('\n'),
});

test('a large document ends up whole: every block, heading, formula and code header', async () => {
  const { page, errors, context } = await newPage(fixture.browser);
  await page.goto(fixture.service.pageUrl({ file: fixture.folder.path('large.md') }));
  await waitForDocument(page);
  assert.equal(await page.$eval('#article', (a) => a.classList.contains('large-document')), true);
  // Every formula is typeset in idle time, wherever it is.
  await eventually(() => page.evaluate((expected) => document.querySelectorAll('#article .katex').length === expected, SECTIONS * 3),
    { timeout: 120_000, interval: 500, message: 'all formulas typeset' });
  const state = await page.evaluate(() => ({
    headings: document.querySelectorAll('#article h2').length,
    outline: document.querySelectorAll('#toc-nav a').length,
    codeHeaders: document.querySelectorAll('#article .code-block > .code-header').length,
    bareCode: [...document.querySelectorAll('#article pre')].filter((pre) => !pre.parentElement.classList.contains('code-block')).length,
    errors: document.querySelectorAll('.math-error').length,
    lastText: document.getElementById('第-899-节')?.textContent,
  }));
  assert.deepEqual(state, {
    headings: SECTIONS, outline: SECTIONS + 1, codeHeaders: SECTIONS, bareCode: 0, errors: 0, lastText: '第 899 节',
  });

  // The outline reaches a heading near the end, and follows it there.
  await page.click('#toc-nav a[href="#第-880-节"]');
  await eventually(async () => {
    const top = await page.evaluate(() => document.getElementById('第-880-节').getBoundingClientRect().top
      - document.getElementById('main').getBoundingClientRect().top);
    return Math.abs(top - 64) < 30;
  }, { timeout: 10_000, message: 'the heading near the end at the top' });
  assert.deepEqual(errors, []);
  await context.close();
});

// The outline watches only the headings of the boxes the browser renders; a reader far down the
// document, and back near the top, still sees the heading being read marked.
test('the outline follows the reader through a large document', async () => {
  const { page, errors, context } = await newPage(fixture.browser);
  await page.goto(fixture.service.pageUrl({ file: fixture.folder.path('large.md') }));
  await waitForDocument(page);
  await page.waitForFunction(() => document.getElementById('第-899-节') !== null, undefined, { timeout: 60_000 });
  const activeLink = () => page.evaluate(() => document.querySelector('#toc-nav a.active')?.getAttribute('href') ?? null);
  // Boxes rendered for the first time take their real height after the jump, which can move the
  // heading off the top; the reader scrolls it back, as the test does until it stays.
  for (const n of [610, 450, 5]) {
    await eventually(async () => {
      await page.evaluate((id) => document.getElementById(id).scrollIntoView({ block: 'start', behavior: 'instant' }), `第-${n}-节`);
      return (await activeLink()) === `#第-${n}-节`;
    }, { timeout: 30_000, interval: 500, message: `heading ${n} marked in the outline` });
  }
  assert.deepEqual(errors, []);
  await context.close();
});

// The boxes and their groups only wrap the blocks: taken out of them, the blocks are the service's
// HTML, each exactly once and in order, as a document shown whole would hold them.
test('a large document in groups of boxes holds every block once, in order', async () => {
  const path = fixture.folder.path('plain-large.md');
  const { body: record } = await fixture.service.api(`/api/document?path=${encodeURIComponent(path)}`);
  const { page, errors, context } = await newPage(fixture.browser);
  await page.goto(fixture.service.pageUrl({ file: path }));
  await waitForDocument(page);
  await eventually(() => page.evaluate((count) => document.querySelectorAll('#article h2').length === count
    && !document.querySelector('#article .filling'), PLAIN_SECTIONS),
    { timeout: 60_000, interval: 250, message: 'the whole document in the page' });
  const state = await page.evaluate((html) => {
    const article = document.getElementById('article');
    const unwrap = (element) => (element.matches('.article-group, .article-piece') ? [...element.children].flatMap(unwrap) : [element]);
    // A code block shows in a frame with its header; the block itself is the frame's pre.
    const block = (element) => (element.matches('.code-block') ? element.querySelector(':scope > pre') : element);
    const shown = [...article.children].flatMap(unwrap).map((element) => block(element).outerHTML);
    const template = document.createElement('template');
    template.innerHTML = html;
    const groups = [...article.children].filter((child) => child.matches('.article-group'));
    return {
      same: shown.length === template.content.children.length && shown.every((each, i) => each === template.content.children[i].outerHTML),
      blocks: shown.length,
      manyGroups: groups.length > 1,
      boxesOnlyInGroups: article.querySelectorAll('.article-piece').length === article.querySelectorAll(':scope > .article-group > .article-piece').length,
    };
  }, record.html);
  assert.deepEqual(state, { same: true, blocks: PLAIN_SECTIONS * 4, manyGroups: true, boxesOnlyInGroups: true });
  assert.deepEqual(errors, []);
  await context.close();
});

test('blocks keep their spacing across the edges of boxes and groups', async () => {
  const { page, errors, context } = await newPage(fixture.browser);
  await page.goto(fixture.service.pageUrl({ file: fixture.folder.path('plain-large.md') }));
  await waitForDocument(page);
  await eventually(() => page.evaluate(() => document.querySelectorAll('#article > .article-group').length > 1),
    { timeout: 60_000, interval: 250, message: 'a second group in the page' });
  const { inside, edges } = await page.evaluate(async () => {
    const kind = (block) => `${block.tagName.toLowerCase()}${block.classList.length ? `.${block.classList[0]}` : ''}`;
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    // Measured once both blocks are in view, where the browser lays their boxes out for real.
    const gap = async (above, below) => {
      above.scrollIntoView({ block: 'center', behavior: 'instant' });
      await frame();
      await frame();
      return below.getBoundingClientRect().top - above.getBoundingClientRect().bottom;
    };
    const boxes = [...document.querySelectorAll('#article .article-piece')];
    const groups = [...document.querySelectorAll('#article > .article-group')];
    // The gap between two kinds of blocks where nothing comes between them: inside the first box.
    const gapsInside = {};
    const first = [...boxes[0].children];
    for (const [i, block] of first.slice(1).entries()) gapsInside[`${kind(first[i])} → ${kind(block)}`] = await gap(first[i], block);
    const pairs = boxes.slice(1, 6).map((box, i) => [boxes[i].lastElementChild, box.firstElementChild]);
    pairs.push([groups[0].lastElementChild.lastElementChild, groups[1].firstElementChild.firstElementChild]);
    const edgeGaps = [];
    for (const [above, below] of pairs) edgeGaps.push({ pair: `${kind(above)} → ${kind(below)}`, gap: await gap(above, below) });
    return { inside: gapsInside, edges: edgeGaps };
  });
  for (const { pair, gap } of edges) {
    assert.ok(pair in inside, `${pair} also occurs inside a box`);
    assert.ok(Math.abs(gap - inside[pair]) < 1, `${pair}: ${gap.toFixed(1)} px at an edge, ${inside[pair].toFixed(1)} px inside a box`);
  }
  assert.deepEqual(errors, []);
  await context.close();
});
