#!/usr/bin/env node
// Typing in the editor, measured in the browser: the time from a keystroke to the next painted
// frame, median and worst of 200 keystrokes typed at the end and in the middle of a 60 000-
// character Markdown document with code blocks (highlighted copy on) and of a 250 000-character
// one (copy off, live preview on). Beside each, the same keystrokes in a bare text area holding
// the same text in the same page, and in one alone on an empty page: the floor the browser itself
// sets, since a frame waits for the display's next refresh and the text area lays out its text
// whatever the page does. Then a whole redraw of the highlighted copy for 64 KB of
// Markdown and of code: at exactly 65 536 characters one more switches the copy off, and the
// Backspace after it switches it on again with every block drawn anew.
// Target: every keystroke painted within 16 ms in the 60 000-character document. Prints figures;
// never fails.
// Usage: node bench/editor_bench.mjs   (SORVEL_BINARY selects the binary; needs tests/e2e's npm ci)
import { readFileSync } from 'node:fs';
import { openInEditor } from '../tests/e2e/editor-helpers.mjs';
import { makeFolder, newPage } from '../tests/e2e/harness.mjs';
import { withServiceAndBrowser } from './browser_bench.mjs';

const KEYSTROKES = 200;
const KEY_GAP_MS = 40;
// Typing pauses now and then, long enough for a live preview to come back mid-typing.
const BURST = 25;
const PAUSE_MS = 450;
const REDRAW_KEYSTROKES = 20;
// The longest text that still has the copy.
const REDRAW_DOCUMENT_LENGTH = 64 * 1024;

function section(n) {
  const fence = [
    '```js\nexport function total(items) {\n  // sum of the prices\n  return items.reduce((sum, item) => sum + item.price * 1.5, 0);\n}\n```',
    '```python\ndef load(path):\n    """Read the file."""\n    with open(path) as f:\n        return f.read()  # all of it\n```',
    '```c\n#include <stdio.h>\nint main(void) {\n  printf("%d\\n", 42);\n  return 0;\n}\n```',
  ][n % 3];
  return `## 第 ${n} 节 Section ${n}\n\n这是一段说明文字，带有 **加粗**、*斜体*、\`code\` 和 [链接](https://example.invalid/${n})。` +
    `Some English text follows so that lines mix scripts as real notes do.\n\n- 第一点\n- [ ] 待办\n\n${fence}\n\n`;
}

function markdownOfLength(length) {
  let text = '# 基准文档\n\n';
  for (let n = 0; text.length < length; n++) text += section(n);
  return text.slice(0, length);
}

function codeOfLength(length) {
  let text = '';
  for (let n = 0; text.length < length; n++) {
    text += `export async function load${n}(url, options = {}) {\n  // fetch number ${n}\n  const res = await fetch(url, { cache: 'no-store', ...options });\n` +
      `  if (!res.ok) throw new Error(\`HTTP \${res.status}\`);\n  return { n: ${n}, size: 0x1F, body: await res.json() };\n}\n\n`;
  }
  return text.slice(0, length);
}

// Times each keystroke from the event's creation to the end of the frame that follows it: the
// message posted from the frame's animation callback runs after that frame is painted.
function instrument(selector) {
  const field = document.querySelector(selector);
  window.keyTimes = [];
  field.addEventListener('keydown', (event) => {
    const start = event.timeStamp;
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => window.keyTimes.push(performance.now() - start);
      channel.port2.postMessage(0);
    });
  }, true);
}

const LETTERS = 'the quick brown fox jumps over '.split('').map((letter) => (letter === ' ' ? 'Space' : letter));

// Presses `count` keys (`keys` in turn) in the middle or at the end of the field's text; answers
// each key's time.
async function typeAndMeasure(page, selector, where, { count = KEYSTROKES, keys = LETTERS } = {}) {
  await page.evaluate(instrument, selector);
  await page.$eval(selector, (field, at) => {
    field.focus();
    const position = { middle: Math.floor(field.value.length / 2), end: field.value.length }[at];
    field.setSelectionRange(position, position);
  }, where);
  for (let i = 0; i < count; i++) {
    await page.keyboard.press(keys[i % keys.length]);
    await page.waitForTimeout((i + 1) % BURST === 0 ? PAUSE_MS : KEY_GAP_MS);
  }
  await page.waitForTimeout(100);
  return page.evaluate(() => window.keyTimes);
}

function summary(times) {
  const sorted = [...times].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], worst: sorted.at(-1) };
}

// A bare text area with the editor's look, over the editor, holding the same text.
async function addBareTextArea(page) {
  await page.evaluate(() => {
    const editor = document.getElementById('editor');
    const box = editor.getBoundingClientRect();
    const bare = document.createElement('textarea');
    bare.id = 'bench-bare';
    bare.className = 'editor';
    bare.value = editor.value;
    Object.assign(bare.style, {
      position: 'fixed', left: `${box.left}px`, top: `${box.top}px`, width: `${box.width}px`, height: `${box.height}px`,
      zIndex: 5, background: 'var(--bg)',
    });
    document.body.append(bare);
  });
}

// The same text and keystrokes in a text area of the editor's size and font, alone on a page.
async function onEmptyPage(browser, text, where) {
  const { page, context } = await newPage(browser);
  try {
    await page.setContent('<textarea id="bare" style="position:fixed;left:0;top:0;width:620px;height:740px;' +
      'box-sizing:border-box;padding:24px 28px 80px;font:14px monospace;white-space:pre-wrap"></textarea>');
    await page.$eval('#bare', (field, value) => {
      field.value = value;
    }, text);
    return summary(await typeAndMeasure(page, '#bare', where));
  } finally {
    await context.close();
  }
}

const fmt = (ms) => ms.toFixed(1).padStart(6);

// The page's script heap and element count after a section: a leak or an unbounded copy would
// show as growth.
const footprint = (page) =>
  page.evaluate(() => `heap ${(performance.memory.usedJSHeapSize / 2 ** 20).toFixed(0)} MB, ${document.getElementsByTagName('*').length} elements`);

// Runs one section on a fresh page. A crashed page is reported with its section, and the other
// sections still run.
async function onFreshPage(browser, label, run) {
  const { page, context } = await newPage(browser);
  let crashed = false;
  page.on('crash', () => {
    crashed = true;
  });
  try {
    await run(page);
  } catch (error) {
    console.log(`${label.padEnd(37)}| ${crashed ? 'the page crashed' : `failed: ${error.message.split('\n')[0]}`}`);
  } finally {
    await context.close();
  }
}

const folder = makeFolder({
  'doc-60k.md': markdownOfLength(60_000),
  'doc-250k.md': markdownOfLength(250_000),
  'redraw.md': markdownOfLength(REDRAW_DOCUMENT_LENGTH),
  'redraw.js': codeOfLength(REDRAW_DOCUMENT_LENGTH),
});
await withServiceAndBrowser('editor', folder, async ({ service, browser }) => {
  console.log(`keystroke to painted frame, ms (${KEYSTROKES} keys each, split view with live preview)`);
  console.log('document                     |  editor: median  worst | bare text area: median  worst | ratio of medians | alone on an empty page: median  worst');
  let worst60k = 0;
  let floorWorst60k = 0;
  for (const [name, label] of [['doc-60k.md', '60 000 chars, copy on'], ['doc-250k.md', '250 000 chars, copy off']]) {
    for (const where of ['end', 'middle']) {
      const section = `${label}, at the ${where}`;
      await onFreshPage(browser, section, async (page) => {
        await openInEditor(page, service, folder.path(name), 'split');
        const editor = summary(await typeAndMeasure(page, '#editor', where));
        await addBareTextArea(page);
        const bare = summary(await typeAndMeasure(page, '#bench-bare', where));
        const alone = await onEmptyPage(browser, readFileSync(folder.path(name), 'utf8'), where);
        if (name === 'doc-60k.md') {
          worst60k = Math.max(worst60k, editor.worst);
          floorWorst60k = Math.max(floorWorst60k, alone.worst);
        }
        console.log(
          `${section.padEnd(37)}|        ${fmt(editor.median)} ${fmt(editor.worst)} |                ${fmt(bare.median)} ${fmt(bare.worst)} | ${(editor.median / bare.median).toFixed(2).padStart(16)} |                         ${fmt(alone.median)} ${fmt(alone.worst)}`,
        );
      });
    }
  }
  console.log(`target: every keystroke within 16 ms at 60 000 characters: ${worst60k <= 16 ? 'met' : `not met (worst ${worst60k.toFixed(1)} ms)`}` +
    `; a text area alone on an empty page: worst ${floorWorst60k.toFixed(1)} ms`);

  console.log(`\nwhole redraw of the copy, 64 KB: Backspace switching it back on, ${REDRAW_KEYSTROKES} times, ms`);
  console.log('document                     |  editor: median  worst | bare text area: median  worst | ratio of medians');
  for (const [name, label] of [['redraw.md', 'Markdown highlighter'], ['redraw.js', 'code highlighter (JavaScript)']]) {
    await onFreshPage(browser, label, async (page) => {
      await openInEditor(page, service, folder.path(name), 'edit');
      const redraws = { count: 2 * REDRAW_KEYSTROKES, keys: ['x', 'Backspace'] };
      const backspaces = (times) => summary(times.filter((_, index) => index % 2 === 1));
      const editor = backspaces(await typeAndMeasure(page, '#editor', 'end', redraws));
      const after = await footprint(page);
      await addBareTextArea(page);
      const bare = backspaces(await typeAndMeasure(page, '#bench-bare', 'end', redraws));
      console.log(
        `${label.padEnd(37)}|        ${fmt(editor.median)} ${fmt(editor.worst)} |                ${fmt(bare.median)} ${fmt(bare.worst)} | ${(editor.median / bare.median).toFixed(2)}   (page after the redraws: ${after})`,
      );
    });
  }
});
