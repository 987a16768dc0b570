// Unsaved edits are never lost on the way out: opening another file and closing the window
// first ask, and only answers that keep the edits safe let the shell go on. (The editor's own
// tests cover the plain save, discard and cancel answers when closing.)
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { test } from 'node:test';
import { openInEditor, recordNativeMessages } from './editor-helpers.mjs';
import { newPage, screenshotPath, sharedFixture } from './harness.mjs';

const ORIGINAL = '# 草稿\n\n原来的文字。\n';

const fixture = sharedFixture({ 'draft.md': ORIGINAL });

// A page in the desktop window (a recorded message channel) holding an unsaved edit.
async function dirtyEditor() {
  const { service, folder, browser } = fixture;
  writeFileSync(folder.path('draft.md'), ORIGINAL);
  const opened = await newPage(browser);
  await recordNativeMessages(opened.context);
  await openInEditor(opened.page, service, folder.path('draft.md'), 'edit');
  await opened.page.locator('#editor').press('End');
  await opened.page.keyboard.type('新加的一句。');
  await opened.page.waitForFunction(() => window.nativeMessages.at(-1) === 'dirty');
  return opened;
}

const question = (page) => page.evaluate(() => {
  const dialog = document.getElementById('close-confirm');
  return dialog.hidden ? null : document.getElementById('close-confirm-desc').textContent;
});
const sent = (page) => page.evaluate(() => window.nativeMessages.filter((m) => m === 'open' || m === 'close-window'));

test('opening another file: cancel, Escape and the backdrop keep the edit; discard goes on', async () => {
  const { page, context, errors } = await dirtyEditor();
  const cancels = [
    ['取消', () => page.click('#close-cancel')],
    ['Escape', () => page.keyboard.press('Escape')],
    ['the backdrop', () => page.mouse.click(5, 400)],
  ];
  for (const [name, cancel] of cancels) {
    await page.click('#btn-open');
    assert.equal(await question(page), '打开新文件前是否保存当前更改？', name);
    await cancel();
    assert.equal(await question(page), null, `${name} closes the question`);
    assert.deepEqual(await sent(page), [], `${name} does not open`);
  }
  assert.match(await page.inputValue('#editor'), /新加的一句。/);

  await page.click('#btn-open');
  await page.screenshot({ path: screenshotPath('unsaved-open-question') });
  await page.click('#close-discard');
  await page.waitForFunction(() => window.nativeMessages.includes('open'));
  assert.equal(readFileSync(fixture.folder.path('draft.md'), 'utf8'), ORIGINAL, 'nothing written');
  assert.deepEqual(errors, []);
  await context.close();
});

test('closing from the menu: a save that fails keeps the window open', async () => {
  const { page, context } = await dirtyEditor();
  // Changed on disk meanwhile: the save meets a conflict instead of overwriting.
  writeFileSync(fixture.folder.path('draft.md'), '# 草稿\n\n别处改过的文字。\n');
  await page.evaluate(() => window.__sorvelMenuAction('file-close'));
  await page.click('#close-save');
  await page.waitForSelector('#conflict-overlay:not([hidden])');
  assert.deepEqual(await sent(page), [], 'the window stays');
  assert.match(readFileSync(fixture.folder.path('draft.md'), 'utf8'), /别处改过的文字/);
  assert.match(await page.inputValue('#editor'), /新加的一句。/);
  await context.close();
});
