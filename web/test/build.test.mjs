import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const webDir = join(dirname(fileURLToPath(import.meta.url)), '..');
const katexCss = readFileSync(join(webDir, 'node_modules/katex/dist/katex.min.css'), 'utf8');

const FONT_FACES = [
  'AMS-Regular', 'Caligraphic-Bold', 'Caligraphic-Regular', 'Fraktur-Bold', 'Fraktur-Regular',
  'Main-Bold', 'Main-BoldItalic', 'Main-Italic', 'Main-Regular', 'Math-BoldItalic', 'Math-Italic',
  'SansSerif-Bold', 'SansSerif-Italic', 'SansSerif-Regular', 'Script-Regular', 'Size1-Regular',
  'Size2-Regular', 'Size3-Regular', 'Size4-Regular', 'Typewriter-Regular',
];
const FONT_NAME = /^KaTeX_([A-Za-z0-9]+-[A-Za-z0-9]+)-([0-9a-f]{8})\.(woff2|woff|ttf)$/;

// Every id the page script looks up; each must exist exactly once.
const SKELETON_IDS = [
  'toolbar', 'btn-open', 'btn-recent', 'btn-filetree', 'view-switch', 'btn-view-preview',
  'btn-view-split', 'btn-view-edit', 'btn-save', 'doc-title', 'btn-search', 'btn-export', 'btn-toc',
  'btn-theme', 'btn-zoom-out', 'zoom-level', 'btn-zoom-in', 'btn-settings', 'btn-help',
  'content', 'filetree', 'filetree-title', 'filetree-gear', 'filetree-body', 'filetree-resizer',
  'main-col', 'tabbar', 'tabbar-tabs', 'tabbar-list', 'main', 'article', 'editor-pane', 'editor',
  'welcome', 'welcome-open', 'recent-files', 'toc-resizer', 'toc', 'toc-nav',
  'searchbar', 'search-input', 'search-count', 'search-prev', 'search-next', 'search-close',
  'filetree-menu', 'menu-exclude',
  'exclude-overlay', 'exclude-input', 'exclude-count', 'exclude-save', 'exclude-cancel', 'exclude-reset',
  'recent-overlay', 'recent-list', 'recent-clear', 'recent-close',
  'about-overlay', 'about-version', 'about-close',
  'help-overlay', 'help-table', 'help-close',
  'settings-overlay', 'assoc-platform-note', 'assoc-desc', 'assoc-list', 'assoc-hint', 'settings-close',
  'conflict-overlay', 'conflict-overwrite', 'conflict-reload',
  'close-confirm', 'close-confirm-desc', 'close-save', 'close-discard', 'close-cancel',
  'overlay-error', 'error-message', 'error-reload', 'error-open',
];

const DIALOG_IDS = [
  'filetree-menu', 'exclude-overlay', 'recent-overlay', 'about-overlay', 'help-overlay',
  'settings-overlay', 'conflict-overlay', 'close-confirm', 'overlay-error',
];

// Toolbar buttons in order, with the title and shortcut they carry before labelling.
const TOOLBAR_BUTTONS = [
  ['btn-open', '打开文件或文件夹', 'mod+O'],
  ['btn-recent', '最近打开（切换历史文件/文件夹）', null],
  ['btn-filetree', '文件树侧栏', 'mod+B'],
  ['btn-view-preview', '预览模式（只读阅读）', null],
  ['btn-view-split', '分屏模式：左编辑 / 右预览', null],
  ['btn-view-edit', '编辑模式', 'mod+S'],
  ['btn-save', '保存', 'mod+S'],
  ['btn-search', '搜索', 'mod+F'],
  ['btn-export', '导出当前文档', null],
  ['btn-toc', '文档目录侧栏', null],
  ['btn-theme', '切换主题', null],
  ['btn-zoom-out', '缩小', 'mod+-'],
  ['btn-zoom-in', '放大', 'mod+='],
  ['btn-settings', '设置', null],
  ['btn-help', '帮助', 'F1'],
];

const VOID_ELEMENTS = new Set(['meta', 'link', 'input', 'br', 'img', 'hr', 'path', 'circle', 'rect']);

// Our own markup is well formed, so a tag scanner is enough to recover the element tree.
function parseMarkup(html) {
  const root = { tag: '#root', attrs: {}, children: [], parent: null };
  let current = root;
  const tagPattern = /<(\/?)([a-zA-Z][\w-]*)((?:\s+[\w:-]+(?:="[^"]*")?)*)\s*(\/?)>/g;
  for (const [, closing, tag, attrText, selfClosing] of html.matchAll(tagPattern)) {
    if (closing) {
      assert.equal(current.tag, tag, `</${tag}> closes <${current.tag}>`);
      current = current.parent;
      continue;
    }
    const attrs = Object.fromEntries(
      [...attrText.matchAll(/([\w:-]+)(?:="([^"]*)")?/g)].map(([, name, value]) => [name, value ?? '']),
    );
    const element = { tag, attrs, children: [], parent: current };
    current.children.push(element);
    if (!selfClosing && !VOID_ELEMENTS.has(tag)) current = element;
  }
  assert.equal(current, root, 'every element is closed');
  return root;
}

function* walk(element) {
  for (const child of element.children) {
    yield child;
    yield* walk(child);
  }
}

function runBuild(outDir) {
  const result = spawnSync(process.execPath, ['build.mjs', '--out', outDir], { cwd: webDir, encoding: 'utf8' });
  assert.equal(result.status, 0, `build failed: ${result.stderr}`);
  return result;
}

function listFiles(dir, prefix = '') {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = prefix ? `${prefix}/${entry.name}` : entry.name;
    return entry.isDirectory() ? listFiles(join(dir, entry.name), path) : [path];
  });
}

let tempDir;
let outDir;
const read = (path) => readFileSync(join(outDir, path), 'utf8');

before(() => {
  tempDir = mkdtempSync(join(tmpdir(), 'sorvel-web-'));
  outDir = join(tempDir, 'web-dist');
  runBuild(outDir);
});

after(() => rmSync(tempDir, { recursive: true, force: true }));

describe('output set', () => {
  test('exactly the page, five assets and the sixty KaTeX fonts', () => {
    const files = listFiles(outDir).sort();
    assert.equal(files.length, 66);
    const fixed = ['index.html', 'assets/app.css', 'assets/app.js', 'assets/icon.svg', 'assets/math.js', 'assets/mermaid.js'];
    for (const name of fixed) assert.ok(files.includes(name), `${name} is built`);
    const fonts = files.filter((name) => !fixed.includes(name));
    const found = fonts.map((name) => {
      const match = name.replace(/^assets\//, '').match(FONT_NAME);
      assert.ok(name.startsWith('assets/') && match, `${name} is a KaTeX font file`);
      return `${match[1]}.${match[3]}`;
    });
    const expected = FONT_FACES.flatMap((face) => ['woff2', 'woff', 'ttf'].map((ext) => `${face}.${ext}`));
    assert.deepEqual(found.sort(), expected.sort());
  });

  test('a rebuild is byte-identical, keeps unchanged files untouched and removes strays', () => {
    const before = new Map(listFiles(outDir).map((name) => [name, statSync(join(outDir, name)).mtimeMs]));
    const bytes = new Map([...before.keys()].map((name) => [name, readFileSync(join(outDir, name))]));
    mkdirSync(join(outDir, 'stale/deeper'), { recursive: true });
    writeFileSync(join(outDir, 'stale/deeper/old.js'), 'old');
    writeFileSync(join(outDir, 'assets/old-chunk.js'), 'old');

    const result = runBuild(outDir);

    assert.match(result.stdout, /\(0 changed\)/);
    assert.ok(!existsSync(join(outDir, 'stale')), 'stray folder removed');
    assert.deepEqual(listFiles(outDir).sort(), [...before.keys()].sort());
    for (const [name, mtime] of before) {
      assert.ok(readFileSync(join(outDir, name)).equals(bytes.get(name)), `${name} unchanged`);
      assert.equal(statSync(join(outDir, name)).mtimeMs, mtime, `${name} not rewritten`);
    }
  });

  test('refuses output folders that would delete the sources', () => {
    for (const out of [webDir, join(webDir, 'src'), join(webDir, 'src/styles'), dirname(webDir)]) {
      const result = spawnSync(process.execPath, ['build.mjs', '--out', out], { cwd: webDir, encoding: 'utf8' });
      assert.notEqual(result.status, 0, `building into ${out} is refused`);
      assert.match(result.stderr, /refusing/);
    }
    assert.ok(existsSync(join(webDir, 'src/index.html')), 'sources intact');
  });
});

describe('index.html', () => {
  let html;
  let tree;
  let byId;
  before(() => {
    html = read('index.html');
    tree = parseMarkup(html);
    byId = new Map();
    for (const element of walk(tree)) {
      if (element.attrs.id !== undefined) byId.set(element.attrs.id, [...(byId.get(element.attrs.id) ?? []), element]);
    }
  });

  test('head: language, charset, viewport, version placeholder, title, icon, style sheet', () => {
    assert.match(html, /^<!DOCTYPE html>\n<html lang="zh-CN"/);
    assert.match(html, /<meta charset="UTF-8">/);
    assert.match(html, /<meta name="viewport" content="width=device-width, initial-scale=1">/);
    assert.match(html, /<meta name="sorvel-version" content="\{\{SORVEL_VERSION\}\}">/);
    assert.match(html, /<title>sorvel<\/title>/);
    assert.match(html, /<link rel="icon" type="image\/svg\+xml" href="\/assets\/icon.svg">/);
    assert.match(html, /<link rel="stylesheet" href="\/assets\/app.css">/);
  });

  test('every skeleton id exists exactly once', () => {
    for (const id of SKELETON_IDS) assert.equal(byId.get(id)?.length ?? 0, 1, `#${id}`);
    for (const [id, elements] of byId) assert.equal(elements.length, 1, `#${id} is unique`);
  });

  test('body: toolbar, content row, dialogs hidden as direct children, the script last', () => {
    const body = [...walk(tree)].find((element) => element.tag === 'body');
    const children = body.children.map((element) => element.attrs.id ?? element.tag);
    assert.deepEqual(children, ['toolbar', 'content', ...DIALOG_IDS, 'script']);
    for (const id of DIALOG_IDS) assert.ok('hidden' in byId.get(id)[0].attrs, `#${id} hidden at load`);
    assert.equal(body.children.at(-1).attrs.src, '/assets/app.js');
  });

  test('no inline script or handler, which the content security policy would block', () => {
    const scripts = [...walk(tree)].filter((element) => element.tag === 'script');
    assert.equal(scripts.length, 1);
    assert.doesNotMatch(html, /<script(?![^>]*\bsrc=)/);
    assert.doesNotMatch(html, /\son[a-z]+="/i);
    assert.doesNotMatch(html, /javascript:/i);
  });

  test('toolbar buttons in order with their titles and shortcuts', () => {
    const buttons = [...walk(byId.get('toolbar')[0])].filter((element) => element.tag === 'button');
    assert.deepEqual(buttons.map((element) => element.attrs.id), TOOLBAR_BUTTONS.map(([id]) => id));
    for (const [id, title, shortcut] of TOOLBAR_BUTTONS) {
      const { attrs } = byId.get(id)[0];
      assert.equal(attrs.title, title, `#${id} title`);
      assert.equal(attrs['data-shortcut'], shortcut ?? undefined, `#${id} shortcut`);
      assert.match(attrs.class, /\bicon-btn\b/, `#${id} is an icon button`);
    }
    assert.ok('hidden' in byId.get('btn-save')[0].attrs);
    assert.ok('disabled' in byId.get('btn-export')[0].attrs);
    assert.equal(byId.get('view-switch')[0].attrs.role, 'group');
    assert.equal(byId.get('view-switch')[0].attrs['aria-label'], '视图模式');
  });

  test('content row in order, with the document view inside main', () => {
    const row = byId.get('content')[0].children.map((element) => element.attrs.id);
    assert.deepEqual(row, ['filetree', 'filetree-resizer', 'main-col', 'toc-resizer', 'toc', 'searchbar']);
    const main = byId.get('main')[0];
    assert.equal(main.tag, 'main');
    assert.equal(main.attrs['data-view'], 'preview');
    assert.deepEqual(main.children.map((element) => element.attrs.id), ['article', 'editor-pane', 'welcome']);
    const article = byId.get('article')[0];
    assert.equal(article.tag, 'article');
    assert.equal(article.attrs.class, 'markdown-body');
    assert.equal(article.attrs.tabindex, '-1');
    assert.equal(byId.get('editor')[0].tag, 'textarea');
    assert.equal(byId.get('editor')[0].attrs.spellcheck, 'false');
    for (const id of ['filetree', 'filetree-resizer', 'toc', 'toc-resizer', 'searchbar', 'welcome', 'tabbar']) {
      assert.ok('hidden' in byId.get(id)[0].attrs, `#${id} hidden at load`);
    }
  });

  test('user-facing texts', () => {
    const texts = [
      '本地 Markdown 阅读器 · 支持文件夹浏览与编辑',
      '打开文件或文件夹…<span class="shortcut-text" data-shortcut-text="mod+O"></span>',
      'placeholder="在此编辑 Markdown…"',
      'placeholder="搜索…"',
      '>未保存的更改<', '>保存<', '>不保存<', '>取消<',
      '>重试<', '>打开其他文件…<',
      '>文件已被外部修改<', '>磁盘上的文件在您编辑期间被其他程序修改。<', '>覆盖保存<', '>放弃修改并重新加载<',
      '>排除目录<', '>恢复默认<', '>仅 Markdown 文件<', '>全部文件<', '>排除目录…<',
      '>最近打开<', 'title="清空全部记录">清空全部<',
      '>本地 Markdown 阅读器 · 预览 / 编辑 / 分屏<',
      '>设置<', '>文档打开模式<', '>单文档模式<', '>标签页模式<', '>文件关联 <',
    ];
    for (const text of texts) assert.ok(html.includes(text), text);
    assert.doesNotMatch(html, /@[A-Z_]+@/, 'no build placeholder left');
  });
});

describe('app.css', () => {
  let css;
  before(() => {
    css = read('assets/app.css');
  });

  test("starts with KaTeX's own style sheet, only its font URLs normalised", () => {
    const restored = css.replace(/url\("\.\/(KaTeX_[A-Za-z0-9]+-[A-Za-z0-9]+)-[0-9a-f]{8}\.(woff2|woff|ttf)"\)/g, 'url(fonts/$1.$2)');
    assert.ok(restored.startsWith(katexCss), "KaTeX's rules come first, unchanged");
  });

  test('every font URL names a built file, and every font is referenced', () => {
    const urls = [...css.matchAll(/url\(([^)]*)\)/g)].map(([, url]) => url).filter((url) => !url.startsWith('"data:'));
    assert.equal(urls.length, 60);
    const names = urls.map((url) => {
      const match = url.match(/^"\.\/([^"/]+)"$/);
      assert.ok(match, `${url} has the form "./<file>"`);
      assert.ok(existsSync(join(outDir, 'assets', match[1])), `${match[1]} exists`);
      return match[1];
    });
    const fonts = listFiles(join(outDir, 'assets')).filter((name) => name.startsWith('KaTeX_'));
    assert.deepEqual([...new Set(names)].sort(), fonts.sort());
  });

  test('our own sheet follows, with the layout variables and the hidden rule', () => {
    const own = css.slice(katexCss.length);
    assert.match(own, /\[hidden\]\s*\{\s*display:\s*none\s*!important;?\s*\}/);
    for (const variable of ['--toolbar-h: 48px', '--font-size: 16px', '--line-height: 1.7', '--content-width: 820px', '--filetree-w: 260px', '--toc-w: 260px']) {
      assert.ok(own.includes(variable), variable);
    }
    assert.match(own, /html\[data-theme="dark"\]/);
    assert.match(own, /@media \(prefers-color-scheme: dark\)\s*\{\s*html\[data-theme="system"\]/);
  });
});

// Just enough DOM for KaTeX to draw into: elements, text nodes and fragments.
function fakeDocument() {
  const node = (tag) => ({
    tag,
    className: '',
    style: {},
    attributes: {},
    children: [],
    setAttribute(name, value) { this.attributes[name] = String(value); },
    appendChild(child) { this.children.push(child); return child; },
    set textContent(text) { this.children = text ? [{ text }] : []; },
    get textContent() { return this.children.map((child) => child.text ?? child.textContent).join(''); },
  });
  return {
    compatMode: 'CSS1Compat',
    createElement: node,
    createElementNS: (_ns, tag) => node(tag),
    createDocumentFragment: () => node('#fragment'),
    createTextNode: (text) => ({ text }),
  };
}

function classesIn(element) {
  const own = element.className ? element.className.split(' ') : [];
  return [...own, ...(element.children ?? []).flatMap(classesIn)];
}

function tagsIn(element) {
  return [element.tag, ...(element.children ?? []).flatMap(tagsIn)].filter(Boolean);
}

describe('lazily loaded bundles', () => {
  test('math.js renders the element text with KaTeX', () => {
    const context = { document: fakeDocument(), console };
    context.window = context;
    vm.runInNewContext(read('assets/math.js'), context);
    const math = context.__sorvelMath;
    assert.equal(typeof math?.render, 'function');

    const cases = [
      { source: 'x^2', display: false, katexDisplay: false },
      { source: '\\frac{a}{b}', display: true, katexDisplay: true },
    ];
    for (const { source, display, katexDisplay } of cases) {
      const element = context.document.createElement('span');
      element.textContent = source;
      math.render(element, display);
      const classes = classesIn(element);
      assert.ok(classes.includes('katex'), `${source} rendered`);
      assert.equal(classes.includes('katex-display'), katexDisplay, `${source} display mode`);
    }

    const broken = context.document.createElement('span');
    broken.textContent = '\\frac{1';
    assert.throws(() => math.render(broken, false), /KaTeX parse error/);

    const untrusted = context.document.createElement('span');
    untrusted.textContent = '\\href{https://example.com}{x}';
    math.render(untrusted, false);
    assert.ok(!tagsIn(untrusted).includes('a'), 'links need trust');
  });

  test('mermaid.js is one self-contained script that defines the diagram adapter', () => {
    const code = read('assets/mermaid.js');
    assert.doesNotMatch(code, /\bimport\s*\(/, 'no dynamic import left to a chunk');
    const context = { console };
    context.window = context;
    vm.runInNewContext(code, context);
    assert.equal(typeof context.__sorvelMermaid?.render, 'function');
  });

  test('app.js is a strict-mode script without imports', () => {
    const code = read('assets/app.js');
    assert.ok(code.startsWith('"use strict";'));
    assert.doesNotMatch(code, /\bimport\s*\(|^import\s/m);
  });
});
