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

// Sections taller than the view, so that a jump lands between two headings, with none in the top
// quarter of the view.
const longSection = (n) => `## 长节 ${n}\n\n${Array.from({ length: 24 }, (_, line) => `长节 ${n} 的第 ${line} 行文字。`).join('\n\n')}\n`;
const longSections = (count) => Array.from({ length: count }, (_, n) => longSection(n)).join('\n');

const fixture = sharedFixture({
  'large.md': `# 大文档\n\n${Array.from({ length: SECTIONS }, (_, n) => section(n)).join('\n')}`,
  'plain-large.md': Array.from({ length: PLAIN_SECTIONS }, (_, n) => plainSection(n)).join('\n'),
  'long-sections-small.md': longSections(12),
  'long-sections-large.md': longSections(800),
});

// A fresh page showing a document of the fixture (by name) or at a path.
async function openPath(path) {
  const opened = await newPage(fixture.browser);
  await opened.page.goto(fixture.service.pageUrl({ file: path }));
  await waitForDocument(opened.page);
  return opened;
}

const openDocumentOf = (name) => openPath(fixture.folder.path(name));

test('a large document ends up whole: every block, heading, formula and code header', async () => {
  const { page, errors, context } = await openDocumentOf('large.md');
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
  const { page, errors, context } = await openDocumentOf('large.md');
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

// Whether the sidebar draws every outline entry in its view, and the one `selector` finds: a point
// on an entry the browser skips finds nothing.
const sidebarShows = (page, selector) => page.evaluate((extra) => {
  const shown = (link) => {
    const { left, top, height } = link.getBoundingClientRect();
    return document.elementFromPoint(left + 40, top + height / 2) === link;
  };
  const sidebar = document.getElementById('toc').getBoundingClientRect();
  const inView = [...document.querySelectorAll('#toc-nav a')].filter((link) => {
    const { top, bottom } = link.getBoundingClientRect();
    return top >= sidebar.top && bottom <= sidebar.bottom;
  });
  return inView.length > 10 && inView.every(shown) && (!extra || shown(document.querySelector(extra)));
}, selector);

// A drag of the scroll bar moves the view in one step, past any number of headings, and may leave
// no heading in the top quarter of the view: the section the view shows is still the one marked.
for (const { file, large, jumps } of [
  { file: 'long-sections-small.md', large: false, jumps: [8, 2] },
  { file: 'long-sections-large.md', large: true, jumps: [480, 60, 790] },
]) {
  test(`the outline follows a jump of the view and a jump back (${file})`, async () => {
    const { page, errors, context } = await openDocumentOf(file);
    await page.waitForFunction((last) => document.getElementById(`长节-${last}`) !== null && !document.querySelector('#article .filling'),
      jumps.length === 2 ? 11 : 799, { timeout: 60_000 });
    assert.equal(await page.$eval('#article', (a) => a.classList.contains('large-document')), large);
    for (const n of jumps) {
      // Into the middle of a section, its heading above the view and the next one below its top quarter.
      await page.evaluate((id) => {
        const main = document.getElementById('main');
        const heading = document.getElementById(id);
        const top = heading.getBoundingClientRect().top - main.getBoundingClientRect().top;
        main.scrollTo({ top: main.scrollTop + top + 250, behavior: 'instant' });
      }, `长节-${n}`);
      // The boxes drawn for the first time take their own height; what counts is the view once it settles.
      await eventually(() => page.evaluate(() => {
        const headings = [...document.querySelectorAll('#article h2')];
        const reading = headings.findLast((h) => h.getBoundingClientRect().top <= window.innerHeight / 4);
        const active = document.querySelector('#toc-nav a.active')?.getAttribute('href');
        return reading && active === `#${reading.id}`;
      }), { timeout: 10_000, interval: 200, message: `the section of heading ${n} marked` });
      const marked = await page.$eval('#toc-nav a.active', (a) => a.getAttribute('href'));
      assert.match(marked, new RegExp(`^#长节-(${n}|${n + 1})$`), 'near where the view went');
      // The sidebar follows: the marked entry is drawn there, and so are the entries around it
      // (a point on an entry the browser skips finds nothing).
      await eventually(() => sidebarShows(page, '#toc-nav a.active'), { timeout: 5_000, interval: 200, message: `the sidebar shows the entries around heading ${n}` });
    }
    // A jump of the sidebar itself, as a drag of its scroll bar.
    await page.evaluate(() => document.getElementById('toc').scrollTo({ top: document.getElementById('toc').scrollHeight / 3, behavior: 'instant' }));
    await eventually(() => sidebarShows(page), { timeout: 5_000, interval: 200, message: 'the sidebar shows the entries it scrolled to' });
    assert.deepEqual(errors, []);
    await context.close();
  });
}

// The boxes and their groups only wrap the blocks: taken out of them, the blocks are the service's
// HTML, each exactly once and in order, as a document shown whole would hold them.
test('a large document in groups of boxes holds every block once, in order', async () => {
  const path = fixture.folder.path('plain-large.md');
  const { body: record } = await fixture.service.api(`/api/document?path=${encodeURIComponent(path)}`);
  const { page, errors, context } = await openPath(path);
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
  const { page, errors, context } = await openDocumentOf('plain-large.md');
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

// The reading position names the heading above the reading line, however far into the document
// the reader is and whether or not that heading lies in the box the reading line is in.
for (const { file, sections } of [
  { file: 'long-sections-small.md', sections: [8, 2] },
  { file: 'long-sections-large.md', sections: [480, 61, 790, 5] },
]) {
  test(`the reading position names the heading above the reading line (${file})`, async () => {
    const path = fixture.folder.path(file);
    const { page, errors, context } = await openPath(path);
    await page.waitForFunction((n) => document.getElementById(`长节-${n}`) !== null, Math.max(...sections), { timeout: 60_000 });
    const storedAnchor = async () => (await fixture.service.api(`/api/history?path=${encodeURIComponent(path)}`)).body.position?.anchor;
    // Puts the reading line, 80 px below the top of the view, `below` px under the top of the
    // element `locate(argument)` finds, until the heading above it is recorded. Boxes laid out
    // for the first time take their real height and move the view: the reader scrolls back until
    // the view stays.
    const readAt = (locate, argument, anchor) => eventually(async () => {
      const placed = await page.evaluate(([source, argument]) => {
        const { element, below } = (0, eval)(source)(argument);
        const main = document.getElementById('main');
        const offset = element.getBoundingClientRect().top + below - main.getBoundingClientRect().top - 80;
        if (Math.abs(offset) <= 20) return true;
        main.scrollTo({ top: main.scrollTop + offset, behavior: 'instant' });
        return false;
      }, [`(${locate})`, argument]);
      return placed && (await storedAnchor()) === anchor;
    }, { timeout: 30_000, interval: 400, message: `${anchor} recorded` });
    for (const n of sections) {
      // Well into the section: its heading above the view, the next one far below.
      await readAt((n) => ({ element: document.getElementById(`长节-${n}`), below: 400 }), n, `长节-${n}`);
    }
    if (!file.includes('large')) return context.close();
    // A box that begins inside a section, in the second half of the document: the reading line
    // just inside it has that section's heading in the box before.
    const pieces = await page.evaluate(() => document.querySelectorAll('.article-piece').length);
    const n = await page.evaluate((from) => {
      const piece = [...document.querySelectorAll('.article-piece')].slice(from).find((each) => each.firstElementChild.tagName === 'P');
      piece.dataset.testEdge = '';
      return Number(/长节 (\d+) 的/.exec(piece.firstElementChild.textContent)[1]);
    }, Math.floor(pieces / 2));
    await readAt(() => ({ element: document.querySelector('[data-test-edge]'), below: 10 }), undefined, `长节-${n}`);
    assert.deepEqual(errors, []);
    await context.close();
  });
}
