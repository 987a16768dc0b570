// The highlighted copy under the editor: that it lies exactly under the text area's characters
// (measured, not judged by eye), that typing keeps the browser's own undo and input methods,
// and when it is shown at all.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { editorState, measureAlignment, openInEditor, overlayText } from './editor-helpers.mjs';
import { eventually, newPage, screenshotPath, sharedFixture } from './harness.mjs';

const MARKDOWN = [
  '# 标题 Heading with **bold**',
  '',
  'Some **bold**, *italic*, ***both***, `code` and ~~struck~~ text; 中文与 English 混排。',
  '',
  `A long line that wraps: ${'wrapping words and 长长的中文句子 '.repeat(12)}`,
  '',
  '```python',
  'def greet(name):',
  '\treturn f"hello {name}"  # tab-indented',
  '```',
  '',
  '> quoted 引用 *text*',
  '- [x] done 完成',
  '$$',
  'x^2',
  '$$',
  '',
].join('\n');

const sections = Array.from({ length: 80 }, (_, i) => `## Section ${i}\n\nParagraph ${i} with **bold** and 中文.\n`).join('\n');
const fixture = sharedFixture({
  'note.md': MARKDOWN,
  'long.md': sections,
  'script.py': 'def f(x):\n    """doc"""\n    return None  # done\n',
  'Dockerfile': 'FROM debian\n# comment\nRUN echo "hi"\n',
  'LICENSE': 'Plain text licence.\n',
  'limit.md': `${'a'.repeat(65_535)}\n`,
});

// Everything the text area shows must match within a pixel.
async function assertAligned(page, label) {
  const { compared, worst, off } = await measureAlignment(page);
  assert.ok(compared > 20, `${label}: only ${compared} characters compared`);
  assert.deepEqual(off, [], `${label}: ${off.length} characters off, worst by ${worst} px`);
}

describe('alignment of the overlay with the text area', () => {
  for (const [theme, viewport] of [
    ['light', { width: 1280, height: 800 }],
    ['dark', { width: 1280, height: 800 }],
    ['light', { width: 520, height: 700 }],
  ]) {
    test(`${theme} theme, ${viewport.width} px wide: after loading, typing, at the last empty line, scrolling and resizing`, async () => {
      const { page, context, errors } = await newPage(fixture.browser, { viewport, colorScheme: theme });
      await openInEditor(page, fixture.service, fixture.folder.path('note.md'));
      await assertAligned(page, 'loaded');

      await page.focus('#editor');
      await page.keyboard.press('Control+End');
      await page.keyboard.type('New **typed** 文字 line\n');
      await page.waitForTimeout(100);
      await assertAligned(page, 'typed');
      // The last, empty line keeps its height in the copy: the text area's caret there is found at
      // the copy's last line.
      const lastLine = await page.evaluate(() => {
        const editor = document.getElementById('editor');
        const copyBottom = document.querySelector('.editor-hl code').getBoundingClientRect().bottom;
        const box = editor.getBoundingClientRect();
        // Just above the bottom of the copy's text: inside its last line.
        const caret = document.caretPositionFromPoint(box.left + 29, copyBottom - 4);
        return { offset: caret.offset, length: editor.value.length };
      });
      assert.equal(lastLine.offset, lastLine.length);

      await page.$eval('#editor', (editor) => {
        editor.scrollTop = editor.scrollHeight;
      });
      await page.waitForTimeout(100);
      await assertAligned(page, 'scrolled');

      await page.setViewportSize({ width: viewport.width - 137, height: viewport.height - 100 });
      await page.waitForTimeout(200);
      await assertAligned(page, 'resized');
      await page.$eval('#editor', (editor) => {
        editor.scrollTop = 0;
      });
      await page.screenshot({ path: screenshotPath(`editor-overlay-${theme}-${viewport.width}`) });
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('in a long document scrolled to its middle and to its end, in edit mode', async () => {
    const { page, context } = await newPage(fixture.browser);
    await openInEditor(page, fixture.service, fixture.folder.path('long.md'), 'edit');
    for (const [label, fraction] of [['middle', 0.5], ['end', 1]]) {
      await page.$eval('#editor', (editor, at) => {
        editor.scrollTop = (editor.scrollHeight - editor.clientHeight) * at;
      }, fraction);
      await page.waitForTimeout(100);
      await assertAligned(page, label);
    }
    // The text ends in a line break: its empty last line is as tall in the copy as in the text
    // area, so scrolled to the end both show the same last line.
    const heights = await page.evaluate(() => [
      document.getElementById('editor').scrollHeight,
      document.querySelector('.editor-hl pre').offsetHeight,
    ]);
    assert.ok(Math.abs(heights[0] - heights[1]) <= 1, `text area ${heights[0]} px, copy ${heights[1]} px`);
    await context.close();
  });
});

describe('redrawing the overlay', () => {
  test('a character or a line break typed in a long text lays out one block of the copy again, not all', async () => {
    const { page, context } = await newPage(fixture.browser);
    await openInEditor(page, fixture.service, fixture.folder.path('long.md'), 'edit');
    const blocks = await page.$eval('.editor-hl code', (code) => code.children.length);
    assert.ok(blocks >= 4, `${blocks} blocks`);
    await page.$eval('#editor', (editor) => {
      editor.focus();
      const middle = editor.value.indexOf('Paragraph 40');
      editor.setSelectionRange(middle, middle);
      new MutationObserver((records) => {
        for (const record of records) window.changedBlocks.add(record.target.closest('.editor-hl code > *'));
      }).observe(document.querySelector('.editor-hl code'), { childList: true, subtree: true, characterData: true });
    });
    for (const key of ['X', 'Enter', 'Backspace']) {
      await page.evaluate(() => {
        window.changedBlocks = new Set();
      });
      await page.keyboard.press(key);
      await page.waitForTimeout(100);
      assert.equal(await page.evaluate(() => window.changedBlocks.size), 1, key);
      assert.equal(await overlayText(page), (await editorState(page)).value, key);
    }
    await assertAligned(page, 'after the keystrokes');
    await context.close();
  });
});

describe('redrawing only what changed', () => {
  // Pieces that open and close fences, formulas and comments, so that an edit's effect runs on
  // past its own line now and then.
  const PIECES = ['```js\n', '```\n', '$$\n', '/* ', ' */', '\n', '\n\n', '# 标题 ', '- [ ] 待办 ', '`', '**粗**', '中文 text ', '"""\n'];

  test('after each run of random edits the copy is what a whole redraw draws', async () => {
    const { page, context, errors } = await newPage(fixture.browser);
    await openInEditor(page, fixture.service, fixture.folder.path('long.md'), 'edit');
    let seed = 20;
    const random = (below) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return Math.floor((seed / 2147483648) * below);
    };
    const nextFrame = () => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve))));
    const copyHtml = () => page.$eval('.editor-hl code', (code) => code.innerHTML);
    // Changed as typing changes it: the text, then an input event.
    const edit = async (at, removed, inserted) => {
      await page.$eval('#editor', (editor, [from, to, text]) => {
        editor.setRangeText(text, from, to);
        editor.dispatchEvent(new InputEvent('input', { inputType: 'insertText', data: text }));
      }, [at, at + removed, inserted]);
      await nextFrame();
    };
    for (let run = 0; run < 5; run++) {
      if (run === 0) {
        // A block's worth of lines pasted at the top moves every block below by one block; a
        // character typed after that must not take a moved block for the one now in its place.
        const { value } = await editorState(page);
        await edit(0, 0, value.slice(0, value.indexOf('## Section 8')));
        await edit(0, 0, 'X');
      }
      for (let step = 0; run > 0 && step < 15; step++) {
        const length = await page.$eval('#editor', (editor) => editor.value.length);
        const at = random(length + 1);
        const removed = Math.min(length - at, random(4) === 0 ? random(300) : random(5));
        const inserted = random(4) === 0 ? '' : PIECES[random(PIECES.length)] + PIECES[random(PIECES.length)];
        await edit(at, removed, inserted);
      }
      const drawnByEdits = await copyHtml();
      assert.equal(await overlayText(page), (await editorState(page)).value, `run ${run}`);
      // Showing the same file again highlights all of it anew.
      await page.click('#btn-view-split');
      await nextFrame();
      assert.equal(await copyHtml(), drawnByEdits, `run ${run}`);
      await page.click('#btn-view-edit');
    }
    await assertAligned(page, 'after the edits');
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('typing keeps the browser’s own editing', () => {
  test('Tab inserts two spaces in place of the selection, and Ctrl+Z takes them back', async () => {
    const { page, context } = await newPage(fixture.browser);
    await openInEditor(page, fixture.service, fixture.folder.path('note.md'));
    const original = (await editorState(page)).value;
    await page.$eval('#editor', (editor) => {
      editor.focus();
      editor.setSelectionRange(2, 4);
    });
    await page.keyboard.press('Tab');
    let state = await editorState(page);
    assert.equal(state.value, `${original.slice(0, 2)}  ${original.slice(4)}`);
    assert.deepEqual(state.selection, [4, 4]);
    assert.equal(state.dirty, true);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'editor');
    await page.keyboard.press('Shift+Tab');
    assert.equal((await editorState(page)).value, `${original.slice(0, 2)}    ${original.slice(4)}`);
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Control+z');
    state = await editorState(page);
    assert.equal(state.value, original);
    await page.waitForTimeout(100);
    assert.equal(await overlayText(page), original);
    await context.close();
  });

  test('Chinese composed through an input method goes in once, and the overlay waits for its end', async () => {
    const { page, context } = await newPage(fixture.browser);
    await openInEditor(page, fixture.service, fixture.folder.path('note.md'));
    const original = (await editorState(page)).value;
    await page.$eval('#editor', (editor) => {
      editor.focus();
      editor.setSelectionRange(editor.value.length, editor.value.length);
      window.composing = false;
      window.redrawsWhileComposing = 0;
      // Capturing on the window runs before the editor's own listeners.
      window.addEventListener('compositionstart', () => { window.composing = true; }, true);
      window.addEventListener('compositionend', () => { window.composing = false; }, true);
      new MutationObserver(() => {
        if (window.composing) window.redrawsWhileComposing++;
      }).observe(document.querySelector('.editor-hl code'), { childList: true, subtree: true, characterData: true });
    });
    const cdp = await context.newCDPSession(page);
    for (const text of ['z', 'zh', 'zhong', 'zhongwen']) {
      await cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
      // Longer than a frame, so a redraw would have had its chance.
      await page.waitForTimeout(50);
    }
    await page.screenshot({ path: screenshotPath('editor-composing') });
    await cdp.send('Input.insertText', { text: '中文' });
    await page.waitForTimeout(100);
    const result = await page.evaluate(() => ({
      value: document.getElementById('editor').value,
      redrawsWhileComposing: window.redrawsWhileComposing,
    }));
    assert.deepEqual(result, { value: `${original}中文`, redrawsWhileComposing: 0 });
    assert.equal(await overlayText(page), `${original}中文`);
    await assertAligned(page, 'after composing');
    await context.close();
  });
});

describe('when the overlay shows', () => {
  const overlayState = (page) =>
    page.evaluate(() => ({
      shown: !document.querySelector('.editor-hl').hidden,
      textAreaPlain: !document.getElementById('editor').classList.contains('hl-src'),
      classes: [...new Set([...document.querySelectorAll('.editor-hl code span')].map((span) => span.className))].sort(),
    }));

  for (const [name, expectedClasses] of [
    ['script.py', ['ch-com', 'ch-fn', 'ch-kw', 'ch-kw2', 'ch-op', 'ch-pu', 'ch-str']],
    ['Dockerfile', ['ch-com', 'ch-kw', 'ch-str']],
    ['LICENSE', null],
  ]) {
    test(`${name}: ${expectedClasses ? 'highlighted as code' : 'plain text, no overlay'}`, async () => {
      const { page, context } = await newPage(fixture.browser);
      await openInEditor(page, fixture.service, fixture.folder.path(name), 'edit');
      const state = await overlayState(page);
      if (expectedClasses) {
        assert.deepEqual(state, { shown: true, textAreaPlain: false, classes: expectedClasses });
      } else {
        assert.deepEqual(state, { shown: false, textAreaPlain: true, classes: [] });
      }
      await context.close();
    });
  }

  test('the 65 537th character switches it off, deleting one switches it back on', async () => {
    const { page, context } = await newPage(fixture.browser);
    await openInEditor(page, fixture.service, fixture.folder.path('limit.md'), 'edit');
    assert.equal((await overlayState(page)).shown, true);
    await page.focus('#editor');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('b');
    // The copy switches with the next frame's redraw, not inside the keystroke.
    const settled = (expected) => eventually(async () => {
      const state = await overlayState(page);
      return state.shown === expected.shown && state.textAreaPlain === expected.textAreaPlain ? state : null;
    }, { message: `the copy ${expected.shown ? 'shown' : 'hidden'}` });
    assert.deepEqual(await settled({ shown: false, textAreaPlain: true }), { shown: false, textAreaPlain: true, classes: [] });
    await page.screenshot({ path: screenshotPath('editor-over-limit') });
    await page.keyboard.press('Backspace');
    await settled({ shown: true, textAreaPlain: false });
    assert.equal(await overlayText(page), `${'a'.repeat(65_535)}\n`);
    await context.close();
  });
});
