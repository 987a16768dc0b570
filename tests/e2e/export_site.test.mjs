// A folder exported through the service, then opened from disk with the service stopped: the site
// must stand on its own (styles, fonts, pages, anchors, copied files) and leave out what the tree
// leaves out.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';
import { launchBrowser, makeFolder, newPage, repoRoot, screenshotPath, startService } from './harness.mjs';

// A 2x1 PNG (red, blue).
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAAEElEQVR4nGP4z8DAwMDAAAAHBgEA2Z6nVwAAAABJRU5ErkJggg==',
  'base64',
);

const FILES = {
  'README.md': [
    '# 首页',
    '',
    '- [安装步骤](guide/setup.md#安装)',
    '- [带空格的笔记](<docs/my notes.md>)',
    '- [中文笔记第二节](中文/笔记.md#第二节)',
    '- [数据表](files/data.csv)',
    '',
    '![标志](img/logo.png)',
    '',
    '行内公式 $e^{i\\pi} + 1 = 0$ 与独立公式：',
    '',
    '$$',
    '\\int_0^1 x\\,dx',
    '$$',
    '',
    '```mermaid',
    'graph TD; A-->B',
    '```',
    '',
  ].join('\n'),
  'guide/setup.md': '# Setup\n\n## 安装\n\n![again](../img/logo.png)\n\n![井号](../img/图#1.png)\n\n[回首页](../README.md)\n',
  'docs/my notes.md': '# My notes\n\n[返回首页](../README.md#首页)\n',
  'docs/c#sharp.md': '# C sharp\n\nplain\n',
  '中文/笔记.md': '# 笔记\n\n## 第一节\n\n## 第二节\n\n[设置](../guide/setup.md)\n',
  'img/logo.png': PNG,
  'img/图#1.png': PNG,
  'files/data.csv': 'a,b\n1,2\n',
  '.hidden/secret.md': '# secret\n',
  'node_modules/pkg/readme.md': '# pkg\n',
};

let folder, destRoot, browser;
before(async () => {
  folder = makeFolder(FILES);
  destRoot = mkdtempSync(join(tmpdir(), 'sorvel-site-'));
  const service = await startService();
  try {
    for (const [root, dest] of [[folder.root, join(destRoot, 'test')], [join(repoRoot, 'examples'), join(destRoot, 'examples')]]) {
      const answer = await service.api('/api/export/dir', {
        method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ root, dest }),
      });
      assert.equal(answer.status, 200, JSON.stringify(answer.body));
      assert.equal(answer.body.skipped, 0);
    }
  } finally {
    await service.stop();
  }
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  folder?.cleanup();
  if (destRoot) rmSync(destRoot, { recursive: true, force: true });
});

function filesBelow(dir) {
  return readdirSync(dir, { recursive: true }).filter((name) => statSync(join(dir, name)).isFile()).sort();
}

// Opens a page from disk, recording any resource that fails to load.
async function openFromDisk(page, url) {
  const failed = [];
  page.on('requestfailed', (request) => failed.push(request.url()));
  const response = await page.goto(url);
  assert.ok(response === null || response.ok(), url);
  return failed;
}

// Every page reachable from the index by following links, each link checked where it leads.
async function followEveryLink(site) {
  const { page, errors } = await newPage(browser);
  const start = pathToFileURL(join(site, 'index.html')).href;
  const seen = new Set();
  const queue = [start];
  const followed = [];
  while (queue.length && seen.size < 100) {
    const url = queue.shift();
    if (seen.has(url)) continue;
    seen.add(url);
    const failed = await openFromDisk(page, url);
    assert.deepEqual(failed, [], `resources failing on ${url}`);
    // The export's own rules apply only when the shared style sheet loaded.
    const styled = await page.evaluate(() => getComputedStyle(document.querySelector('article')).maxWidth);
    assert.equal(styled, '860px', `style sheet on ${url}`);
    const { links, images } = await page.evaluate(() => ({
      links: [...document.querySelectorAll('a[href]')].map((a) => a.href),
      images: [...document.querySelectorAll('img')].map((img) => ({ src: img.src, width: img.naturalWidth })),
    }));
    for (const image of images) assert.ok(image.width > 0, `image ${image.src} on ${url}`);
    for (const link of links) {
      const target = new URL(link);
      assert.equal(target.protocol, 'file:', `link ${link} on ${url}`);
      const file = fileURLToPath(new URL(target.pathname, target));
      assert.ok(file.startsWith(site), `link ${link} leaves the site`);
      assert.ok(existsSync(file), `link ${link} on ${url} leads nowhere`);
      followed.push({ from: url, to: link });
      if (file.endsWith('.html')) queue.push(target.href.replace(/#.*$/, ''));
      if (target.hash && target.hash !== '#') {
        const checker = (await newPage(browser)).page;
        await checker.goto(target.href);
        const id = decodeURIComponent(target.hash.slice(1));
        assert.equal(await checker.evaluate((i) => !!document.getElementById(i), id), true, `anchor of ${link}`);
        await checker.context().close();
      }
    }
  }
  assert.deepEqual(errors, []);
  await page.context().close();
  return { pages: [...seen].map((u) => relative(site, fileURLToPath(u))).sort(), followed };
}

test('the test folder opens from disk and every link leads where it should', async () => {
  const site = join(destRoot, 'test');
  const { pages, followed } = await followEveryLink(site);
  assert.deepEqual(pages, ['README.html', 'docs/c#sharp.html', 'docs/my notes.html', 'guide/setup.html', 'index.html', '中文/笔记.html'].sort());
  const anchors = followed.filter((f) => f.to.includes('#') && !f.to.endsWith('#')).map((f) => decodeURIComponent(f.to.split('#')[1]));
  for (const anchor of ['安装', '第二节', '首页']) assert.ok(anchors.includes(anchor), anchor);

  // Each linked file once, though the logo is linked from two pages; hidden and excluded folders absent.
  const data = filesBelow(join(site, '_assets/data')).map((f) => f.split('/').pop()).sort();
  assert.deepEqual(data, ['data.csv', 'logo.png', '图#1.png']);
  const all = filesBelow(site);
  assert.ok(!all.some((f) => f.includes('.hidden') || f.includes('node_modules') || f.includes('secret')), all.join('\n'));
  assert.equal(all.filter((f) => f.startsWith('_assets/fonts/')).length, 60);
});

test('formulas and diagrams show as monospaced source, and the fonts load from disk', async () => {
  const { page } = await newPage(browser);
  const failed = await openFromDisk(page, pathToFileURL(join(destRoot, 'test', 'README.html')).href);
  assert.deepEqual(failed, []);
  const looks = await page.evaluate(() => {
    const style = (selector) => getComputedStyle(document.querySelector(selector));
    return {
      inline: [document.querySelector('.math-inline').textContent, style('.math-inline').fontFamily],
      display: [style('.math-display').fontFamily, style('.math-display').textAlign],
      diagram: [document.querySelector('.mermaid').textContent, style('.mermaid').fontFamily, style('.mermaid').whiteSpace],
      article: style('article').maxWidth,
      scripts: document.scripts.length,
    };
  });
  assert.match(looks.inline[0], /e\^\{i\\pi\}/);
  assert.match(looks.inline[1], /mono/i);
  assert.match(looks.display[0], /mono/i);
  assert.equal(looks.display[1], 'center');
  assert.match(looks.diagram[0], /graph TD; A-->B/);
  assert.match(looks.diagram[1], /mono/i);
  assert.equal(looks.diagram[2], 'pre');
  assert.equal(looks.article, '860px');
  assert.equal(looks.scripts, 0);
  // Every math font face the style sheet declares loads from the copied font files.
  const faces = await page.evaluate(async () => {
    const all = [...document.fonts];
    const states = await Promise.all(all.map((face) => face.load().then(() => face.status, () => 'error')));
    return { count: all.length, loaded: states.filter((state) => state === 'loaded').length };
  });
  assert.ok(faces.count >= 20, JSON.stringify(faces));
  assert.equal(faces.loaded, faces.count, JSON.stringify(faces));
  await page.screenshot({ path: screenshotPath('export-site-readme'), fullPage: true });
  await page.context().close();
});

test('the example folder opens from disk with its pages, styles and links', async () => {
  const site = join(destRoot, 'examples');
  const { pages } = await followEveryLink(site);
  assert.ok(pages.includes('README.html') && pages.includes('guide/features.html'), pages.join(', '));
  const { page } = await newPage(browser);
  await openFromDisk(page, pathToFileURL(join(site, 'guide', 'features.html')).href);
  assert.ok(await page.locator('pre code span').count() > 0, 'highlighted code');
  await page.screenshot({ path: screenshotPath('export-site-features'), fullPage: true });
  await page.context().close();
});
