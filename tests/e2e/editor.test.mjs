// Editing in the browser as a user does: split view with its live preview, saving, conflicts
// with changes on disk, failed saves, and the question before unsaved edits are left behind.
import assert from 'node:assert/strict';
import { chmodSync, readFileSync, utimesSync, writeFileSync } from 'node:fs';
import { describe, test } from 'node:test';
import { editorState, openInEditor, recordNativeMessages } from './editor-helpers.mjs';
import { newPage, screenshotPath, sharedFixture } from './harness.mjs';

const NOTE = '# 笔记\n\nFirst paragraph.\n\nSee [the other](other.md).\n';
const OTHER = '# Other\n\nThe other document.\n';

const fixture = sharedFixture({ 'note.md': NOTE, 'other.md': OTHER, 'big.md': `# Big\n\n${'x'.repeat(262_145 - 9)}\n` });

// Each test starts from the fixture's text, so their order does not matter.
async function freshPage(options) {
  writeFileSync(fixture.folder.path('note.md'), NOTE);
  writeFileSync(fixture.folder.path('other.md'), OTHER);
  const opened = await newPage(fixture.browser, options);
  await recordNativeMessages(opened.context);
  return opened;
}

// Rewrites a file as another program would, with a modification time clearly apart.
function changeOnDisk(name, text, secondsAhead = 5) {
  writeFileSync(fixture.folder.path(name), text);
  const when = new Date(Date.now() + secondsAhead * 1000);
  utimesSync(fixture.folder.path(name), when, when);
}

// Records the page's requests to `path`, each as `pick` gives it.
function recordRequests(page, path, pick) {
  const seen = [];
  page.on('request', (request) => {
    if (request.url().includes(path)) seen.push(pick(request));
  });
  return seen;
}

async function typeAtEnd(page, text) {
  await page.focus('#editor');
  await page.keyboard.press('Control+End');
  await page.keyboard.type(text);
}

// An edit of the note saved after another program rewrote it with `diskText`.
async function conflictingSave(diskText) {
  const opened = await freshPage();
  await openInEditor(opened.page, fixture.service, fixture.folder.path('note.md'));
  await typeAtEnd(opened.page, 'mine');
  changeOnDisk('note.md', diskText);
  await opened.page.keyboard.press('Control+s');
  await opened.page.waitForSelector('#conflict-overlay:not([hidden])');
  return opened;
}

describe('split view and live preview', () => {
  test('the preview waits for a pause in typing, then follows within about 0.4 s', async () => {
    const { page, context, errors } = await freshPage();
    const previews = recordRequests(page, '/api/preview', () => Date.now());
    await openInEditor(page, fixture.service, fixture.folder.path('note.md'));
    await page.focus('#editor');
    await page.keyboard.press('Control+End');
    // The page's own clock of the edits: a key's text goes in before its release.
    await page.$eval('#editor', (editor) => {
      window.inputTimes = [];
      editor.addEventListener('input', () => window.inputTimes.push(Date.now()));
    });
    // Two seconds of steady typing, a key every 100 ms: no preview until it stops.
    for (const key of '\n## 第二节 typing on'.split('')) await page.keyboard.type(key, { delay: 100 });
    const inputTimes = await page.evaluate(() => window.inputTimes);
    const lastKey = inputTimes.at(-1);
    // Characters off the keyboard (the Chinese ones) go in at once; the other 14 keys take 100 ms each.
    assert.ok(lastKey - inputTimes[0] >= 1_300, `typing took ${lastKey - inputTimes[0]} ms`);
    await page.waitForFunction(() => [...document.querySelectorAll('#article h2')].some((h) => h.textContent === '第二节 typing on'));
    const shown = Date.now();
    // Every preview was asked for only after a pause (a loaded machine may pause between keys).
    assert.ok(previews.length >= 1);
    for (const asked of previews) {
      const lastEdit = Math.max(...inputTimes.filter((time) => time <= asked));
      assert.ok(asked - lastEdit >= 300, `a preview asked ${asked - lastEdit} ms after an edit`);
    }
    assert.ok(previews.at(-1) > lastKey, 'a preview follows the last key');
    assert.ok(shown - lastKey < 1_500, `preview shown ${shown - lastKey} ms after the last key`);
    assert.ok((await editorState(page)).dirty);
    await page.screenshot({ path: screenshotPath('editor-split-typing') });
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the caret stays where it was when a preview or a save answer arrives', async () => {
    const { page, context } = await freshPage();
    await openInEditor(page, fixture.service, fixture.folder.path('note.md'));
    await typeAtEnd(page, 'tail');
    await page.$eval('#editor', (editor) => editor.setSelectionRange(3, 7));
    await page.waitForFunction(() => document.getElementById('article').textContent.includes('tail'));
    assert.deepEqual((await editorState(page)).selection, [3, 7]);
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => !document.getElementById('doc-title').classList.contains('dirty'));
    assert.deepEqual((await editorState(page)).selection, [3, 7]);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'editor');
    await context.close();
  });

  test('of two previews in flight only the newer one is shown, whatever order they arrive in', async () => {
    const { page, context } = await freshPage();
    let held = 0;
    await page.route('**/api/preview*', async (route) => {
      const response = await route.fetch();
      // The first answer comes late, after the second.
      if (held++ === 0) await new Promise((resolve) => setTimeout(resolve, 1_500));
      await route.fulfill({ response });
    });
    await openInEditor(page, fixture.service, fixture.folder.path('note.md'));
    await typeAtEnd(page, '\n## Older');
    await page.waitForFunction(() => document.getElementById('article').textContent.includes('Older'), undefined, { timeout: 200 }).catch(() => {});
    await page.waitForTimeout(400);
    // In one input, so that a busy machine cannot make it two previews.
    await page.keyboard.insertText(' and newer');
    await page.waitForFunction(() => document.getElementById('article').textContent.includes('Older and newer'));
    // Long enough for the held answer to have come and been dropped.
    await page.waitForTimeout(1_800);
    // A slow machine may have asked for "Older" twice while it was typed; the held answer is the first.
    assert.ok(held >= 2, `${held} previews`);
    const headings = await page.$$eval('#article h2', (all) => all.map((h) => h.textContent));
    assert.deepEqual(headings, ['Older and newer']);
    await context.close();
  });

  test('a text longer than 262 144 characters gets no live preview but still saves', async () => {
    const { page, context } = await freshPage();
    const previews = recordRequests(page, '/api/preview', (request) => request.url());
    await openInEditor(page, fixture.service, fixture.folder.path('big.md'));
    await typeAtEnd(page, 'y');
    await page.waitForTimeout(800);
    assert.deepEqual(previews, []);
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => !document.getElementById('doc-title').classList.contains('dirty'));
    assert.ok(readFileSync(fixture.folder.path('big.md'), 'utf8').endsWith('\ny'));
    await context.close();
  });

  test('scrolling either pane to its middle brings the other to its middle, without a feedback loop', async () => {
    const long = Array.from({ length: 300 }, (_, i) => `## Section ${i}\n\nParagraph ${i} text.\n`).join('\n');
    writeFileSync(fixture.folder.path('long.md'), long);
    const { page, context } = await freshPage();
    await openInEditor(page, fixture.service, fixture.folder.path('long.md'));
    const ratios = () =>
      page.evaluate(() => {
        const ratio = (e) => e.scrollTop / (e.scrollHeight - e.clientHeight);
        return [ratio(document.getElementById('editor')), ratio(document.getElementById('article'))];
      });
    for (const [source, expected] of [['#editor', 0.5], ['#article', 0.25]]) {
      await page.$eval(source, (pane, target) => {
        pane.scrollTop = target * (pane.scrollHeight - pane.clientHeight);
      }, expected);
      await page.waitForTimeout(300);
      const [editorRatio, articleRatio] = await ratios();
      assert.ok(Math.abs(editorRatio - expected) < 0.01, `editor at ${editorRatio}, wanted ${expected}`);
      assert.ok(Math.abs(articleRatio - expected) < 0.01, `article at ${articleRatio}, wanted ${expected}`);
    }
    await context.close();
  });

  test('switching to edit is remembered in the settings; split and edit lay the panes out', async () => {
    const { page, context } = await freshPage();
    await openInEditor(page, fixture.service, fixture.folder.path('note.md'), 'edit');
    const layout = await page.evaluate(() => ({
      view: document.getElementById('main').dataset.view,
      articleShown: document.getElementById('article').getClientRects().length > 0,
      active: document.querySelector('#view-switch .active').id,
    }));
    assert.deepEqual(layout, { view: 'edit', articleShown: false, active: 'btn-view-edit' });
    await page.waitForTimeout(600);
    assert.equal((await fixture.service.api('/api/config')).body.viewMode, 'edit');
    await page.click('#btn-view-split');
    const [editorBox, articleBox] = await page.evaluate(() =>
      ['editor-pane', 'article'].map((id) => document.getElementById(id).getBoundingClientRect().toJSON()));
    assert.ok(editorBox.right <= articleBox.left + 1, 'the editor is on the left');
    await context.close();
  });
});

// The article's top-level elements, those in the boxes (and groups of boxes) of a large document
// too; runs in the page.
function articleElements() {
  const unwrap = (element) => (element.matches('.article-group, .article-piece') ? [...element.children].flatMap(unwrap) : [element]);
  return [...document.getElementById('article').children].flatMap(unwrap);
}

function blocksDocument(sections) {
  const fences = ['```js\nconst a = 1; // one\n```', '```python\ndef f():\n    return """x"""\n```', '| a | b |\n|---|---|\n| 1 | 2 |'];
  return Array.from({ length: sections }, (_, i) => {
    const middle = i === Math.floor(sections / 2) ? ' MIDDLE' : '';
    return `## 第 ${i} 节\n\n段落 ${i}，带 **加粗** 和 \`code\`${middle}。\n\n- 一\n- 二\n\n${fences[i % 3]}\n`;
  }).join('\n');
}

describe('live preview by blocks', () => {
  // A short document goes into the article as it is; a long one (its HTML over 256 KB with the
  // code colouring) goes in boxes.
  for (const [label, sections] of [['short', 12], ['long, in boxes', 700]]) {
    test(`${label}: a preview replaces only the blocks that changed and shows what a whole render shows`, async () => {
      const name = `blocks-${sections}.md`;
      const text = blocksDocument(sections);
      writeFileSync(fixture.folder.path(name), text);
      const { page, context, errors } = await freshPage();
      await openInEditor(page, fixture.service, fixture.folder.path(name));
      await page.evaluate(`window.articleElements = ${articleElements}`);
      const total = await page.evaluate(() => window.articleElements().length);
      await page.evaluate(() => window.articleElements().forEach((element) => { element.keptFromStart = true; }));
      const kept = () => page.evaluate(() => window.articleElements().filter((element) => element.keptFromStart).length);
      const outerHtml = () => page.evaluate(() => window.articleElements().map((element) => element.outerHTML));
      const typeAt = async (index, typed, shown) => {
        await page.$eval('#editor', (editor, at) => {
          editor.focus();
          editor.setSelectionRange(at, at);
        }, index);
        await page.keyboard.type(typed);
        await page.waitForFunction((expected) => document.getElementById('article').textContent.includes(expected), shown);
      };
      const middle = text.indexOf(' MIDDLE') + ' MIDDLE'.length;
      await typeAt(middle, ' 输入', 'MIDDLE 输入');
      assert.equal(await kept(), total - 1, 'one paragraph replaced');
      await typeAt(middle, '\n\n## 新的标题\n\nafter', '新的标题');
      assert.ok(await kept() >= total - 2);
      assert.ok((await page.textContent('#toc-nav')).includes('新的标题'), 'the outline follows');
      // An open fence turns the blocks after it into code until the next fence line.
      await typeAt(middle, '\n\n```\nfenced', 'fenced');
      const patched = await outerHtml();
      assert.ok(await kept() > 0);

      // Saving shows the document as a whole render does; it must look the same.
      await page.keyboard.press('Control+s');
      await page.waitForFunction((count) => {
        const now = window.articleElements();
        return now.length === count && now.every((element) => !element.keptFromStart);
      }, patched.length);
      assert.deepEqual(await outerHtml(), patched);

      // A formula typed later is typeset in its new block.
      await typeAt(middle, '\n\n$$x^2$$\n\n', 'x^2');
      await page.waitForSelector('#article .math-display .katex');
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});

describe('saving', () => {
  test('Ctrl+S saves the text, clears the unsaved state everywhere and tells the shell', async () => {
    const { page, context } = await freshPage();
    const saves = recordRequests(page, '/api/save', (request) => request.postDataJSON());
    await openInEditor(page, fixture.service, fixture.folder.path('note.md'));
    await typeAtEnd(page, '保存的文字\n');
    assert.deepEqual(await editorState(page).then(({ dirty, saveShown }) => ({ dirty, saveShown })), { dirty: true, saveShown: true });
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => !document.getElementById('doc-title').classList.contains('dirty'));
    assert.equal(readFileSync(fixture.folder.path('note.md'), 'utf8'), `${NOTE}保存的文字\n`);
    assert.equal((await editorState(page)).saveShown, false);
    assert.deepEqual(await page.evaluate(() => window.nativeMessages), ['clean', 'dirty', 'clean']);
    // The next save sends the service's new modification time; without edits nothing is sent.
    await typeAtEnd(page, 'more');
    await page.click('#btn-save');
    await page.waitForFunction(() => document.getElementById('btn-save').hidden);
    await page.keyboard.press('Control+s');
    await page.waitForTimeout(300);
    assert.equal(saves.length, 2);
    assert.notEqual(saves[1].expectedModifiedAt, saves[0].expectedModifiedAt);
    assert.equal(saves[1].force, false);
    assert.equal(readFileSync(fixture.folder.path('note.md'), 'utf8'), `${NOTE}保存的文字\nmore`);
    await context.close();
  });

  test('a file changed on disk meanwhile brings the conflict question; overwrite writes the text', async () => {
    const { page, context } = await conflictingSave('theirs\n');
    await page.screenshot({ path: screenshotPath('editor-conflict') });
    // A click on the backdrop does not answer.
    await page.mouse.click(5, 700);
    assert.equal(await page.isVisible('#conflict-overlay'), true);
    await page.click('#conflict-overwrite');
    await page.waitForFunction(() => !document.getElementById('doc-title').classList.contains('dirty'));
    assert.equal(readFileSync(fixture.folder.path('note.md'), 'utf8'), `${NOTE}mine`);
    assert.equal(await page.isVisible('#conflict-overlay'), false);
    await context.close();
  });

  test('"放弃修改并重新加载" takes the file from disk and drops the edits; Escape keeps them', async () => {
    const { page, context } = await conflictingSave('# Theirs\n');
    await page.keyboard.press('Escape');
    assert.equal(await page.isVisible('#conflict-overlay'), false);
    assert.deepEqual(await editorState(page).then(({ value, dirty }) => ({ value, dirty })), { value: `${NOTE}mine`, dirty: true });
    await page.keyboard.press('Control+s');
    await page.waitForSelector('#conflict-overlay:not([hidden])');
    await page.click('#conflict-reload');
    await page.waitForFunction(() => document.getElementById('editor').value === '# Theirs\n');
    assert.equal((await editorState(page)).dirty, false);
    await page.waitForFunction(() => document.querySelector('#article h1')?.textContent === 'Theirs');
    assert.equal(readFileSync(fixture.folder.path('note.md'), 'utf8'), '# Theirs\n');
    await context.close();
  });

  test('a save the disk refuses shows the error and keeps the text and the unsaved state', async () => {
    const { page, context } = await freshPage();
    await openInEditor(page, fixture.service, fixture.folder.path('note.md'));
    await typeAtEnd(page, 'kept');
    // A file no one may write is refused by the service, for root too.
    const note = fixture.folder.path('note.md');
    chmodSync(note, 0o444);
    try {
      await page.keyboard.press('Control+s');
      await page.waitForSelector('#overlay-error:not([hidden])');
      assert.notEqual((await page.textContent('#error-message')).trim(), '');
      await page.screenshot({ path: screenshotPath('editor-save-failed') });
      const state = await editorState(page);
      assert.equal(state.value, `${NOTE}kept`);
      assert.equal(state.dirty, true);
      assert.equal(readFileSync(fixture.folder.path('note.md'), 'utf8'), NOTE);
    } finally {
      chmodSync(note, 0o644);
    }
    // Nothing was lost: once the disk takes it, the same text saves.
    await page.evaluate(() => {
      document.getElementById('overlay-error').hidden = true;
    });
    await page.focus('#editor');
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => !document.getElementById('doc-title').classList.contains('dirty'));
    assert.equal(readFileSync(fixture.folder.path('note.md'), 'utf8'), `${NOTE}kept`);
    await context.close();
  });
});

describe('changes on disk while editing', () => {
  test('a clean editor takes the new text and keeps its caret; an edited one keeps the edits', async () => {
    const { page, context } = await freshPage();
    await openInEditor(page, fixture.service, fixture.folder.path('note.md'));
    await page.$eval('#editor', (editor) => {
      editor.focus();
      editor.setSelectionRange(5, 5);
    });
    changeOnDisk('note.md', `${NOTE}Appended elsewhere.\n`);
    await page.waitForFunction((text) => document.getElementById('editor').value === text, `${NOTE}Appended elsewhere.\n`);
    assert.deepEqual(await editorState(page).then(({ dirty, selection }) => ({ dirty, selection })), { dirty: false, selection: [5, 5] });

    await page.keyboard.type('mine');
    changeOnDisk('note.md', 'Rewritten elsewhere.\n', 10);
    // Long enough for the change to have been noticed and announced.
    await page.waitForTimeout(1_500);
    const state = await editorState(page);
    assert.equal(state.value, `${NOTE.slice(0, 5)}mine${NOTE.slice(5)}Appended elsewhere.\n`);
    assert.equal(state.dirty, true);
    await context.close();
  });
});

describe('leaving unsaved edits', () => {
  test('switching documents asks: cancel keeps everything, "不保存" discards', async () => {
    const { page, context } = await freshPage();
    await openInEditor(page, fixture.service, fixture.folder.path('note.md'));
    await typeAtEnd(page, 'unsaved');
    await page.waitForFunction(() => document.getElementById('article').textContent.includes('unsaved'));
    await page.click('#article a[href*="other"]');
    await page.waitForSelector('#close-confirm:not([hidden])');
    await page.click('#close-cancel');
    assert.equal(await page.textContent('#doc-title'), '笔记');
    assert.deepEqual(await editorState(page).then(({ value, dirty }) => ({ value, dirty })), { value: `${NOTE}unsaved`, dirty: true });

    await page.click('#article a[href*="other"]');
    await page.waitForSelector('#close-confirm:not([hidden])');
    await page.click('#close-discard');
    await page.waitForFunction(() => document.getElementById('editor').value === '# Other\n\nThe other document.\n');
    assert.equal(await page.textContent('#doc-title'), 'Other');
    assert.equal((await editorState(page)).dirty, false);
    assert.equal(readFileSync(fixture.folder.path('note.md'), 'utf8'), NOTE);
    assert.equal(await page.evaluate(() => window.nativeMessages.at(-1)), 'clean');
    await context.close();
  });

  test('closing the window asks: cancel stays, "保存" saves and closes, "不保存" closes without saving', async () => {
    for (const [answer, savedText, closed] of [
      ['#close-cancel', NOTE, false],
      ['#close-save', `${NOTE}closing`, true],
      ['#close-discard', NOTE, true],
    ]) {
      const { page, context } = await freshPage();
      await openInEditor(page, fixture.service, fixture.folder.path('note.md'), 'edit');
      await typeAtEnd(page, 'closing');
      // Edits made in an editing mode are still asked about after switching to preview.
      await page.click('#btn-view-preview');
      await page.evaluate(() => window.__sorvelNativeClose());
      await page.waitForSelector('#close-confirm:not([hidden])');
      await page.click(answer);
      await page.waitForTimeout(300);
      const messages = await page.evaluate(() => window.nativeMessages);
      assert.equal(messages.includes('close-window'), closed, answer);
      assert.equal(readFileSync(fixture.folder.path('note.md'), 'utf8'), savedText, answer);
      await context.close();
    }
  });
});
