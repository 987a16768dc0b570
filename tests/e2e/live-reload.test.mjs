// A change on disk reaches the open page through the event stream, without a page reload; a
// page with unsaved edits, or one told not to follow changes, keeps what it shows.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { eventually, launchBrowser, makeFolder, newPage, startService, waitForDocument } from './harness.mjs';

let service, browser, folder;
before(async () => {
  folder = makeFolder({ 'live.md': '# 第一版\n\n原来的文字。\n' });
  service = await startService();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await service?.stop();
  folder?.cleanup();
});

async function openLive() {
  const opened = await newPage(browser);
  await opened.page.goto(service.pageUrl({ file: folder.path('live.md') }));
  await waitForDocument(opened.page);
  // Survives only as long as the page is not loaded again.
  await opened.page.evaluate(() => { window.__sameLoad = true; });
  return opened;
}

test('a change on disk shows within a second, in the same page load', async () => {
  const { page, errors, context } = await openLive();
  // Let the event stream connect before the change.
  await page.waitForTimeout(300);
  for (const [round, heading] of [[1, '第二版'], [2, '第三版']]) {
    const started = Date.now();
    writeFileSync(folder.path('live.md'), `# ${heading}\n\n改过 ${round} 次的文字。\n`);
    await eventually(async () => (await page.textContent('#article h1')) === heading, { timeout: 1_000, interval: 20 });
    const took = Date.now() - started;
    assert.ok(took <= 1_000, `round ${round} took ${took} ms`);
  }
  assert.equal(await page.evaluate(() => window.__sameLoad), true);
  assert.equal(await page.textContent('#doc-title'), '第三版');
  assert.deepEqual(errors, []);
  await context.close();
});

test('unsaved edits keep the page as it is when the file changes on disk', async () => {
  writeFileSync(folder.path('live.md'), '# 编辑前\n\n正文。\n');
  const { page, context } = await openLive();
  await page.click('#btn-view-split');
  await page.waitForFunction(() => document.getElementById('editor').value.includes('编辑前'));
  await page.focus('#editor');
  await page.keyboard.press('Control+End');
  await page.keyboard.type('\n\n还没保存的一行');
  await page.waitForSelector('#doc-title.dirty');
  await eventually(async () => (await page.textContent('#article')).includes('还没保存的一行'), { message: 'the preview' });
  await page.waitForTimeout(300);

  writeFileSync(folder.path('live.md'), '# 磁盘上的新版\n');
  await page.waitForTimeout(1_500);
  assert.equal(await page.textContent('#article h1'), '编辑前');
  assert.match(await page.inputValue('#editor'), /还没保存的一行/);
  assert.equal(await page.evaluate(() => window.__sameLoad), true);
  await context.close();
});

test('with automatic reloading off no event stream is opened', async () => {
  const { body: settings } = await service.api('/api/config');
  await service.api('/api/config', {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ ...settings, autoReload: false }),
  });
  try {
    const { page, context } = await newPage(browser);
    const streams = [];
    page.on('request', (request) => {
      if (new URL(request.url()).pathname === '/events') streams.push(request.url());
    });
    await page.goto(service.pageUrl({ file: folder.path('live.md') }));
    await waitForDocument(page);
    const before = await page.textContent('#article h1');
    writeFileSync(folder.path('live.md'), '# 不会出现\n');
    await page.waitForTimeout(1_200);
    assert.deepEqual(streams, []);
    assert.equal(await page.textContent('#article h1'), before);
    await context.close();
  } finally {
    await service.api('/api/config', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ ...settings, autoReload: true }),
    });
  }
});

test('a reload keeps the reading place of the same document', async () => {
  const long = Array.from({ length: 60 }, (_, i) => `## 小节 ${i}\n\n${'一些文字。'.repeat(40)}\n`).join('\n');
  writeFileSync(folder.path('live.md'), `# 长文\n\n${long}`);
  const { page, context } = await openLive();
  await page.waitForTimeout(300);
  await page.evaluate(() => {
    const main = document.getElementById('main');
    main.scrollTo({ top: (main.scrollHeight - main.clientHeight) / 2, behavior: 'instant' });
  });
  const ratio = () => page.evaluate(() => {
    const main = document.getElementById('main');
    return main.scrollTop / (main.scrollHeight - main.clientHeight);
  });
  assert.ok(Math.abs((await ratio()) - 0.5) < 0.01);
  writeFileSync(folder.path('live.md'), `# 长文（改）\n\n${long}`);
  await eventually(async () => (await page.textContent('#article h1')) === '长文（改）', { timeout: 2_000 });
  assert.ok(Math.abs((await ratio()) - 0.5) < 0.02, `ratio after the reload ${await ratio()}`);
  await context.close();
});
