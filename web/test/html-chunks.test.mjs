import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { splitTopLevel } from '../src/html-chunks.js';

describe('cutting HTML into top-level pieces', () => {
  // [name, html, piece size, expected pieces]
  const cases = [
    ['small HTML stays whole', '<p>a</p><p>b</p>', 100, ['<p>a</p><p>b</p>']],
    ['cuts after each element once a piece is long enough', '<p>a</p>\n<p>b</p>\n<p>c</p>', 1, ['<p>a</p>', '\n<p>b</p>', '\n<p>c</p>']],
    ['never inside an element', '<ul><li>a</li><li>b</li></ul><p>c</p>', 1, ['<ul><li>a</li><li>b</li></ul>', '<p>c</p>']],
    ['void elements do not open a level', '<hr><p>a<br>b<img src="x"></p><p>c</p>', 1, ['<hr>', '<p>a<br>b<img src="x"></p>', '<p>c</p>']],
    ['self-closed SVG parts do not open a level', '<div><svg><circle r="1"/></svg></div><p>x</p>', 1, ['<div><svg><circle r="1"/></svg></div>', '<p>x</p>']],
    ['a ">" inside a quoted attribute is not the end of the tag', '<p title="a>b">x</p><p>y</p>', 1, ['<p title="a>b">x</p>', '<p>y</p>']],
    ['comments are skipped, even with tags in them', '<!-- <div> --><p>a</p><p>b</p>', 1, ['<!-- <div> --><p>a</p>', '<p>b</p>']],
    ['upper-case tags nest like lower-case ones', '<DIV><P>a</P></DIV><p>b</p>', 1, ['<DIV><P>a</P></DIV>', '<p>b</p>']],
    ['an element left open: no cut at all', '<p>a</p><div><p>b</p>', 1, ['<p>a</p><div><p>b</p>']],
    ['a stray closing tag: no cut at all', '<p>a</p></div><p>b</p>', 1, ['<p>a</p></div><p>b</p>']],
    ['trailing text stays with the last piece', '<p>a</p><p>b</p>\n', 1, ['<p>a</p>', '<p>b</p>\n']],
    ['empty HTML', '', 10, ['']],
  ];
  for (const [name, html, size, expected] of cases) {
    test(name, () => assert.deepEqual(splitTopLevel(html, size), expected));
  }

  test('pieces join back to the text, each near the asked size', () => {
    const html = Array.from({ length: 500 }, (_, i) => `<h2 id="s${i}">S ${i}</h2>\n<p>text <code>${i}</code></p>\n`).join('');
    const pieces = splitTopLevel(html, 1000);
    assert.equal(pieces.join(''), html);
    assert.ok(pieces.length > 20);
    for (const piece of pieces.slice(0, -1)) assert.ok(piece.length >= 1000 && piece.length < 1100, `${piece.length}`);
  });
});
