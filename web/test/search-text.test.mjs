import assert from 'node:assert/strict';
import { test } from 'node:test';
import { findMatchRanges, splitRangesByNode } from '../src/search-text.js';

test('finds are case-insensitive, left to right and never overlap', () => {
  const cases = [
    ['abab', 'ab', [[0, 2], [2, 4]]],
    ['aaa', 'aa', [[0, 2]]],
    ['aaaa', 'aa', [[0, 2], [2, 4]]],
    ['Markdown markdown MARKDOWN', 'markdown', [[0, 8], [9, 17], [18, 26]]],
    ['中文搜索，搜索结果', '搜索', [[2, 4], [5, 7]]],
    ['nothing here', 'foo', []],
    ['anything', '', []],
    ['', 'a', []],
    // Lowering "İ" gives two code units; the find must still point at the original "x".
    ['İx İX', 'x', [[1, 2], [4, 5]]],
    ['😀a😀A', 'a', [[2, 3], [5, 6]]],
    // A query without cased letters is looked for in the text as it is.
    ['İ2 与 记录，与 记录', '与 记录', [[3, 7], [8, 12]]],
    ['A1a1', '1', [[1, 2], [3, 4]]],
  ];
  for (const [text, query, expected] of cases) {
    assert.deepEqual(findMatchRanges(text, query), expected, `${query} in ${text}`);
  }
});

test('a find across text nodes is cut into one part per node it touches', () => {
  const cases = [
    // "**f**oo": "f" and "oo"
    [[1, 2], [[0, 3]], [[[0, 1, 0]], [[0, 2, 0]]]],
    // one node holding two finds
    [[4], [[0, 2], [2, 4]], [[[0, 2, 0], [2, 4, 1]]]],
    // a find over three nodes, an empty node in the middle
    [[2, 0, 1, 3], [[1, 5]], [[[1, 2, 0]], [], [[0, 1, 0]], [[0, 2, 0]]]],
    // finds ending exactly at a node's end and starting at the next one
    [[3, 3], [[0, 3], [3, 6]], [[[0, 3, 0]], [[0, 3, 1]]]],
    // nodes without finds stay empty
    [[2, 2, 2], [[4, 5]], [[], [], [[0, 1, 0]]]],
    [[2, 2], [], [[], []]],
  ];
  for (const [lengths, ranges, expected] of cases) {
    assert.deepEqual(splitRangesByNode(lengths, ranges), expected, JSON.stringify([lengths, ranges]));
  }
});
