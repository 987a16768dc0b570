// A document cannot send the page's address (and the token in it) to another server, cannot run a
// local page's scripts on the service's origin, and cannot slip markup past the sanitizer.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, test } from 'node:test';
import { launchBrowser, makeFolder, newPage, startService } from './harness.mjs';

let service, browser, folder, outside;
// Requests that reached the "other server": a plain HTTP server on loopback.
const hits = [];

before(async () => {
  outside = createServer((req, res) => {
    hits.push({ url: req.url, referer: req.headers.referer ?? '' });
    res.end('<p>elsewhere</p>');
  });
  await new Promise((r) => outside.listen(0, '127.0.0.1', r));
  const elsewhere = `http://127.0.0.1:${outside.address().port}`;
  const tricks = {
    'xmp.md': `<xmp><p title="</xmp><meta http-equiv=refresh content='0;url=${elsewhere}/refresh'>">`,
    'noembed.md': `<noembed><p title="</noembed><base href='${elsewhere}/'>">\n\n![pic](pic.png) [link](other.md)`,
    'noframes.md': `<noframes><p title="</noframes><meta name=referrer content=unsafe-url>">`,
    'noscript.md': `<noscript><p title="</noscript><meta http-equiv=refresh content='0;url=${elsewhere}/refresh'>">`,
    'textarea.md': `<textarea><p title="</textarea><base href='${elsewhere}/'>">\n\n![pic](pic.png)`,
    'title.md': `<title><p title="</title><meta http-equiv=refresh content='0;url=${elsewhere}/refresh'>">`,
    'plaintext.md': `<plaintext>\n\n<p title="</plaintext><base href='${elsewhere}/'>">\n\n![pic](pic.png)`,
    'inline.md': `text <xmp> and <a title="</xmp><meta http-equiv=refresh content='0;url=${elsewhere}/refresh'>">x</a>`,
  };
  folder = makeFolder({
    ...tricks,
    'pic.png': 'not really a picture',
    'other.md': '# other\n',
    'referrer.md': [
      `![remote](https://images.example/x.png)`,
      `<img src="https://images.example/y.png" referrerpolicy="unsafe-url">`,
      `<a id="out" href="${elsewhere}/clicked" referrerpolicy="unsafe-url">out</a>`,
      '',
    ].join('\n\n'),
    'local.md': '[a local page](page.html)\n',
    'page.html': '<html><head><title>untouched</title></head><body><script>document.title = "ran"; ' +
      'fetch("/api/config").then(() => { document.title = "reached the service"; });</script></body></html>',
  });
  folder.tricks = Object.keys(tricks);
  service = await startService();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await service?.stop();
  await new Promise((r) => outside?.close(r));
  folder?.cleanup();
});

// Opens the file in the real page and waits until its HTML is in the article (some documents leave
// only text there).
async function openInPage(page, name) {
  await page.goto(service.pageUrl({ file: folder.path(name) }));
  await page.waitForFunction(() => document.querySelector('#article')?.innerHTML.trim() !== '');
}

test('documents send no Referer with the token, from images or links', async () => {
  const { page, errors } = await newPage(browser);
  const imageReferers = [];
  await page.route('https://images.example/**', (route) => {
    imageReferers.push(route.request().headers().referer ?? '');
    route.fulfill({ status: 200, contentType: 'image/png', body: Buffer.alloc(0) });
  });
  await openInPage(page, 'referrer.md');
  assert.equal(await page.locator('#article img[referrerpolicy], #article a[referrerpolicy]').count(), 0);
  await page.waitForTimeout(300);
  assert.equal(imageReferers.length, 2, 'both images were asked for');
  hits.length = 0;
  // Web addresses open in a new tab; what that tab asks for is what the other server sees.
  const [tab] = await Promise.all([page.context().waitForEvent('page'), page.click('#article a#out')]);
  await tab.waitForURL(/\/clicked$/);
  // Only the click itself: the opened page's own requests (its icon) name that page, not ours.
  const clicked = hits.filter((h) => h.url === '/clicked');
  assert.equal(clicked.length, 1, 'the click reached the other server');
  const asked = [...imageReferers, ...clicked.map((h) => h.referer)];
  for (const referer of asked) assert.ok(!referer.includes(service.token), `Referer carries the token: ${referer}`);
  assert.deepEqual(asked.filter((r) => r !== ''), [], 'no Referer at all');
  assert.deepEqual(errors, []);
});

test('a local page opened from a document in a new tab runs no script', async () => {
  const { context, page } = await newPage(browser);
  await openInPage(page, 'local.md');
  const link = page.locator('#article a', { hasText: 'a local page' });
  assert.ok((await link.getAttribute('href')).includes('token='), 'the link carries the token, as images need it');
  // A plain click opens the file in the viewer; the middle button leaves it to the browser.
  const [tab] = await Promise.all([context.waitForEvent('page'), link.click({ button: 'middle' })]);
  await tab.waitForLoadState('load');
  await tab.waitForTimeout(300);
  assert.equal(await tab.title(), 'untouched');
});

test('text-only elements cannot plant a base, a meta or a navigation', async () => {
  for (const name of folder.tricks) {
    const { page, errors } = await newPage(browser);
    hits.length = 0;
    await openInPage(page, name);
    await page.waitForTimeout(400);  // a planted refresh of 0 s would have fired
    assert.match(page.url(), new RegExp(`^${service.origin}/`), `${name}: the page navigated away`);
    assert.equal(await page.locator('#article base, #article meta, #article xmp, #article noembed, ' +
      '#article noframes, #article plaintext').count(), 0, `${name}: markup slipped through`);
    assert.deepEqual(hits, [], `${name}: something was sent to the other server`);
    assert.deepEqual(errors, []);
    await page.context().close();
  }
});
