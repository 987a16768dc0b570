import assert from 'node:assert/strict';
import { test } from 'node:test';
import { exportFileStem } from '../src/export-file-stem.js';
import { fontFilesOf, inlineFontReferences } from '../src/export-html.js';

test('the file stem of an export', () => {
  const cases = [
    ['a/b: c?', '/x/y.md', 'a_b__c_'],
    ['', '/x/notes.draft.md', 'notes.draft'],
    ['   ', 'C:\\docs\\周报.md', '周报'],
    ['', '', 'untitled'],
    [null, null, 'untitled'],
    [' . . ', '/x/y.md', 'untitled'],
    ['*?|', '/x/y.md', 'untitled'],
    ['..隐藏..', '/x/y.md', '隐藏'],
    ['<a> "b" \\c', '/x/y.md', '_a___b___c'],
    ['', '/x/.env', 'env'],
    ['x'.repeat(100), '/x/y.md', 'x'.repeat(80)],
    ['字'.repeat(81), '/x/y.md', '字'.repeat(80)],
    ['😀'.repeat(81), '/x/y.md', '😀'.repeat(80)],
  ];
  for (const [title, path, stem] of cases) assert.equal(exportFileStem(title, path), stem, JSON.stringify([title, path]));
});

test('font references of the style sheet are inlined once each, others kept', () => {
  const css = [
    '@font-face{src:url("./KaTeX_Main-1a.woff2") format("woff2"),url("./KaTeX_Main-1a.WOFF") format("woff")}',
    '@font-face{src:url("./KaTeX_Main-1a.woff2"),url("./KaTeX_Size-2b.ttf")}',
    '.x{background:url("./picture.png")}',
    '.y{background:url(./bare.woff2)}',
  ].join('\n');
  assert.deepEqual(fontFilesOf(css), ['KaTeX_Main-1a.woff2', 'KaTeX_Main-1a.WOFF', 'KaTeX_Size-2b.ttf']);
  const inlined = inlineFontReferences(css, new Map([
    ['KaTeX_Main-1a.woff2', 'data:font/woff2;base64,AA=='],
    ['KaTeX_Main-1a.WOFF', null],
  ]));
  assert.equal(inlined, [
    '@font-face{src:url("data:font/woff2;base64,AA==") format("woff2"),url("./KaTeX_Main-1a.WOFF") format("woff")}',
    '@font-face{src:url("data:font/woff2;base64,AA=="),url("./KaTeX_Size-2b.ttf")}',
    '.x{background:url("./picture.png")}',
    '.y{background:url(./bare.woff2)}',
  ].join('\n'));
});
