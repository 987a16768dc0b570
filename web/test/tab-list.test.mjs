import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  addOrActivate, keepOnly, keepUpTo, moveTab, removeTab, tabFor, tabLabel, tabTitle, updateTab,
} from '../src/tab-list.js';

const state = (paths, active) => ({ tabs: paths.map(tabFor), active });
const paths = (s) => [s.tabs.map((t) => t.path), s.active];

test('titles, Markdown kinds and labels come from the path', () => {
  const cases = [
    ['/a/b/笔记.md', '笔记.md', true],
    ['C:\\docs\\Read.MARKDOWN', 'Read.MARKDOWN', true],
    ['/a/notes.mdown', 'notes.mdown', true],
    ['/a/main.js', 'main.js', false],
    ['/a/dir/', '/a/dir/', false],
  ];
  for (const [path, title, md] of cases) {
    assert.equal(tabTitle(path), title, path);
    assert.equal(tabFor(path).isMarkdown, md, path);
  }
  assert.equal(tabLabel('x'.repeat(32)), 'x'.repeat(32));
  assert.equal(tabLabel('x'.repeat(40)), `${'x'.repeat(31)}…`);
});

test('the list operations', () => {
  const abc = state(['a', 'b', 'c'], 'b');
  const cases = [
    ['open a new one', addOrActivate(abc, tabFor('d')), [['a', 'b', 'c', 'd'], 'd']],
    ['open an open one', addOrActivate(abc, tabFor('a')), [['a', 'b', 'c'], 'a']],
    ['close the active middle', removeTab(abc, 'b'), [['a', 'c'], 'c']],
    ['close the active last', removeTab(state(['a', 'b', 'c'], 'c'), 'c'), [['a', 'b'], 'b']],
    ['close another', removeTab(abc, 'a'), [['b', 'c'], 'b']],
    ['close the only one', removeTab(state(['a'], 'a'), 'a'), [[], null]],
    ['close an unknown one', removeTab(abc, 'z'), [['a', 'b', 'c'], 'b']],
    ['keep only', keepOnly(abc, 'c'), [['c'], 'b']],
    ['keep up to the first', keepUpTo(abc, 'a'), [['a'], 'b']],
    ['keep up to an unknown one', keepUpTo(abc, 'z'), [['a', 'b', 'c'], 'b']],
    ['move forward', moveTab(abc, 0, 2), [['b', 'c', 'a'], 'b']],
    ['move back', moveTab(abc, 2, 0), [['c', 'a', 'b'], 'b']],
    ['drop on itself', moveTab(abc, 1, 1), [['a', 'b', 'c'], 'b']],
    ['move out of range', moveTab(abc, 0, 3), [['a', 'b', 'c'], 'b']],
    ['move a non-integer', moveTab(abc, Number.NaN, 1), [['a', 'b', 'c'], 'b']],
  ];
  for (const [name, result, expected] of cases) assert.deepEqual(paths(result), expected, name);
});

test('reopening a tab keeps its title when the new one has none; an update replaces it', () => {
  const start = state(['/x/a.md'], '/x/a.md');
  assert.equal(addOrActivate(start, { path: '/x/a.md', title: '', isMarkdown: true }).tabs[0].title, 'a.md');
  assert.equal(updateTab(start, { path: '/x/a.md', title: 'b.md', isMarkdown: true }).tabs[0].title, 'b.md');
});
