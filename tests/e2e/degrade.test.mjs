// When the service will not answer — a wrong token, or the service gone — the page says so and
// stays usable: no endless wait, no spinner, the fallback settings in force.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchBrowser, makeFolder, newPage, screenshotPath, startService, waitForDocument } from './harness.mjs';

let browser, folder;
before(async () => {
  folder = makeFolder({
    'first.md': '# 第一篇\n\n去 [第二篇](second.md) 看看。\n',
    'second.md': '# 第二篇\n\n内容。\n',
  });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  folder?.cleanup();
});

// The settings the page uses when the service cannot be asked differ from the service's own
// defaults in the content width and the line height.
function typography(page) {
  return page.evaluate(() => {
    const style = document.documentElement.style;
    return { width: style.getPropertyValue('--content-width'), lineHeight: style.getPropertyValue('--line-height') };
  });
}

function addressWithToken(service, token, params = {}) {
  const url = new URL(service.pageUrl(params));
  url.searchParams.set('token', token);
  return url.href;
}

test('a wrong token: the refusals show, the fallback settings apply', async () => {
  const service = await startService();
  try {
    const { context, page, errors } = await newPage(browser);
    const refused = [];
    page.on('response', (response) => {
      if (response.status() === 401) refused.push(new URL(response.url()).pathname);
    });
    await page.goto(addressWithToken(service, 'not-the-token', { file: folder.path('first.md') }));
    await page.waitForSelector('#overlay-error:not([hidden])');
    assert.equal(await page.textContent('#error-message'), 'HTTP 401');
    assert.deepEqual(await typography(page), { width: '820px', lineHeight: '1.7' });
    // The refusal is explained once, in an error toast that waits to be read.
    const explained = page.locator('.toast.toast-error');
    assert.equal(await explained.textContent(), '访问令牌无效：请用 sorvel 启动时打印的地址打开本页');
    assert.ok(refused.includes('/api/config') && refused.includes('/api/document'), refused.join(' '));
    await page.screenshot({ path: screenshotPath('degrade-wrong-token') });

    // Retry asks again and gets the same answer; the other button leads on, nothing is stuck.
    await page.click('#error-reload');
    await page.waitForSelector('#overlay-error:not([hidden])');
    assert.equal(await page.textContent('#error-message'), 'HTTP 401');
    await page.click('#error-open');
    assert.ok(await page.locator('#overlay-error').isHidden());
    await page.locator('.toast:not(.toast-error)').waitFor();
    assert.deepEqual(errors, []);

    // Without a file to open, the welcome screen shows with the same fallback. An empty token
    // is still sent, so the service answers each call with its refusal.
    const apiCalls = [];
    page.on('request', (request) => {
      const url = new URL(request.url());
      if (url.pathname.startsWith('/api/')) apiCalls.push(url);
    });
    await page.goto(addressWithToken(service, '', {}));
    await page.waitForSelector('#welcome:not([hidden])');
    assert.deepEqual(await typography(page), { width: '820px', lineHeight: '1.7' });
    assert.equal(await explained.count(), 1, 'the welcome screen says why nothing is listed');
    assert.ok(apiCalls.length > 0);
    for (const url of apiCalls) assert.equal(url.searchParams.get('token'), '', `${url.pathname} carries token=`);
    await page.waitForTimeout(6_500);
    assert.equal(await explained.count(), 1, 'an error toast stays until clicked');
    await page.screenshot({ path: screenshotPath('degrade-empty-token') });
    await explained.click();
    assert.equal(await explained.count(), 0);
    assert.equal(await page.locator('#btn-export').isDisabled(), true);
    await context.close();
  } finally {
    await service.stop();
  }
});

test('the service stops: what the reader does next shows an error at once, nothing hangs', async () => {
  const service = await startService();
  try {
    const { context, page, errors } = await newPage(browser);
    await page.goto(service.pageUrl({ file: folder.path('first.md') }));
    await waitForDocument(page);
    await service.stop();

    const started = Date.now();
    await page.click('#article a');
    await page.waitForSelector('#overlay-error:not([hidden])', { timeout: 5_000 });
    const waited = Date.now() - started;
    assert.match(await page.textContent('#error-message'), /^无法连接到 sorvel 服务/);
    assert.ok(waited < 2_000, `the error took ${waited} ms`);
    // The document that was shown stays underneath.
    assert.equal(await page.textContent('#doc-title'), '第一篇');
    await page.screenshot({ path: screenshotPath('degrade-service-stopped') });

    await page.click('#error-reload');
    await page.waitForSelector('#overlay-error:not([hidden])', { timeout: 5_000 });
    assert.match(await page.textContent('#error-message'), /^无法连接到 sorvel 服务/);

    // The page itself still answers: the theme switches and the busy cursor never appears.
    await page.click('#error-open');
    await page.click('#btn-theme');
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
    const busy = await page.evaluate(() =>
      [...document.querySelectorAll('*')].some((element) => getComputedStyle(element).cursor === 'progress'));
    assert.equal(busy, false);
    assert.deepEqual(errors, []);
    await context.close();
  } finally {
    await service.stop();
  }
});
