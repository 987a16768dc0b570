// No script carried by a document ever runs: not from tags, handlers, links, images, SVG,
// diagram labels or formulas. Each vector, were it to run, would set a global, open a dialog or
// call a local "collector" server; none of that may happen, and the page may make no request a
// plain document does not make.
import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, test } from 'node:test';
import { launchBrowser, makeFolder, newPage, startService, waitForDocument } from './harness.mjs';

let service, browser, folder, collector, hits;

function attackDocument(sink) {
  const run = (tag) => `window.__pwned='${tag}';fetch('${sink}/${tag}');alert('${tag}')`;
  const svgScript = Buffer.from(`<svg xmlns="http://www.w3.org/2000/svg"><script>${run('svgdata')}</script></svg>`).toString('base64');
  return `# 攻击向量

<script>${run('script')}</script>

<img src="x" onerror="${run('onerror')}">

<p onmouseover="${run('mouseover')}" onclick="${run('onclick')}">悬停或点击这里</p>

<a href="javascript:${run('jslink')}">html javascript link</a>

[markdown javascript link](javascript:alert('mdlink'))

<a href="data:text/html,<script>alert('datalink')</script>">data link</a>

[markdown data link](data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==)

![data image](data:image/svg+xml;base64,${svgScript})

<img src="javascript:${run('jsimg')}">

<svg width="20" height="20" onload="${run('svgonload')}"><script>${run('svg')}</script><a href="javascript:${run('svglink')}"><circle r="10" cx="10" cy="10"/></a></svg>

<iframe src="${sink}/iframe"></iframe>

<object data="${sink}/object"></object>

<embed src="${sink}/embed">

<form action="${sink}/form"><button>提交</button></form>

<meta http-equiv="refresh" content="0;url=${sink}/meta">

<link rel="stylesheet" href="${sink}/link.css">

<details open ontoggle="${run('ontoggle')}"><summary>details</summary>x</details>

\`\`\`mermaid
graph TD
  A["<img src=x onerror=&quot;${run('mermaidlabel')}&quot;>标签"] --> B["<b onclick=alert(1)>B</b>"]
  click A callback "tooltip"
  click B "javascript:${run('mermaidclick')}"
\`\`\`

公式 $\\href{javascript:alert('katex')}{点我}$ 与 $\\htmlData{onclick=alert(1)}{x}$ 与 $\\url{javascript:alert(2)}$ 与 $\\includegraphics{${sink}/katex.png}$。

\`\`\`js" onmouseover="${run('fence')}"><script>${run('fence2')}</script>
let a = 1;
\`\`\`

\`\`\`<img src=x onerror=alert('fence3')>
b
\`\`\`
`;
}

const PLAIN = `# 普通文档

一段文字，一个[链接](https://example.invalid/)。

公式 $a^2 + b^2 = c^2$。

<img src="x" alt="坏图">

\`\`\`mermaid
graph TD
  A --> B
\`\`\`

\`\`\`js
let a = 1;
\`\`\`
`;

before(async () => {
  hits = [];
  collector = http.createServer((request, response) => {
    hits.push(request.url);
    response.end('');
  });
  await new Promise((resolve) => collector.listen(0, '127.0.0.1', resolve));
  const sink = `http://127.0.0.1:${collector.address().port}`;
  folder = makeFolder({ 'attack.md': attackDocument(sink), 'plain.md': PLAIN });
  service = await startService();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await service?.stop();
  folder?.cleanup();
  await new Promise((resolve) => collector?.close(resolve));
});

// The plain document holds the same broken image as the attack document, so that only what a
// script could add shows up as a difference.
// The kind of each request: the page's own paths, with the font files (which vary with the
// formulas) counted as one kind.
function requestKind(url, origin) {
  const parsed = new URL(url);
  if (parsed.origin !== origin) return `foreign ${url}`;
  return parsed.pathname.startsWith('/assets/KaTeX_') ? '/assets/KaTeX font' : parsed.pathname;
}

async function visit(file, { act = async () => {}, bypassCSP = false } = {}) {
  const { page, errors, context } = await newPage(browser, { bypassCSP });
  const dialogs = [];
  const kinds = new Set();
  page.on('dialog', (dialog) => {
    dialogs.push(dialog.message());
    dialog.dismiss();
  });
  page.on('request', (request) => kinds.add(requestKind(request.url(), service.origin)));
  await page.goto(service.pageUrl({ file }));
  await waitForDocument(page);
  await page.waitForFunction(() => document.querySelectorAll('.mermaid svg, .mermaid-error').length > 0, undefined, { timeout: 15_000 });
  await page.waitForSelector('.katex');
  await act(page);
  await page.waitForTimeout(800);
  const globals = await page.evaluate(() => window.__pwned ?? null);
  await context.close();
  return { dialogs, kinds, globals, errors };
}

// Everything a reader might touch: every link, every element with text, the diagram's nodes.
async function touchEverything(page) {
  for (const element of await page.$$('#article a, #article p, #article svg, #article details, #article .katex')) {
    await element.hover({ force: true, timeout: 1_000 }).catch(() => {});
    await element.click({ force: true, timeout: 1_000, noWaitAfter: true }).catch(() => {});
  }
}

// With the policy off, the sanitizer, the formula and the diagram settings must hold alone.
for (const [name, bypassCSP] of [['under the page\'s script policy', false], ['with the script policy switched off', true]]) {
  test(`a document full of attack vectors runs no script and calls nowhere, ${name}`, async () => {
    hits.length = 0;
    const plain = await visit(folder.path('plain.md'), { bypassCSP });
    const attack = await visit(folder.path('attack.md'), { act: touchEverything, bypassCSP });
    assert.equal(attack.globals, null, 'a document script set a global');
    assert.deepEqual(attack.dialogs, []);
    assert.deepEqual(hits, [], 'the collector server was called');
    const extra = [...attack.kinds].filter((kind) => !plain.kinds.has(kind));
    assert.deepEqual(extra, [], 'requests a plain document does not make');
    assert.deepEqual(attack.errors.map(String), []);
  });
}
