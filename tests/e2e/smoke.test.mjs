import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchBrowser, makeFolder, newPage, startService } from './harness.mjs';

let service, browser, folder;
before(async () => {
  folder = makeFolder({ 'note.md': '# 你好\n\nSome text.\n' });
  service = await startService({ args: [folder.root] });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await service?.stop();
  folder?.cleanup();
});

test('the page loads from the service with its script and style sheet', async () => {
  const { page, errors } = await newPage(browser);
  const failed = [];
  page.on('requestfailed', (r) => failed.push(r.url()));
  const response = await page.goto(service.pageUrl());
  assert.equal(response.status(), 200);
  await page.waitForLoadState('networkidle');
  assert.deepEqual(failed, []);
  assert.deepEqual(errors, []);
  assert.ok(await page.locator('#toolbar').count());
});
