import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  addOrActivate, followTabs, keepOnly, keepUpTo, moveTab, removeTab, removeTabsWhere, tabFor, tabLabel, tabTitle, updateTab,
} from '../src/tab-list.js';
import { followMove, isInside } from '../src/file-tree-rules.js';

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

test('tabs follow a rename or a move, and tabs of removed files close', () => {
  const open = state(['/f/a.md', '/f/sub/b.md', '/f/sub/deep/c.md', '/f/subx.md'], '/f/sub/b.md');
  const follow = (from, to) => (path) => followMove(path, from, to);
  const under = (folder) => (path) => path === folder || isInside(path, folder);
  const cases = [
    ['rename a file', followTabs(open, follow('/f/a.md', '/f/甲.md')), [['/f/甲.md', '/f/sub/b.md', '/f/sub/deep/c.md', '/f/subx.md'], '/f/sub/b.md']],
    ['rename the active file', followTabs(open, follow('/f/sub/b.md', '/f/sub/B.markdown')), [['/f/a.md', '/f/sub/B.markdown', '/f/sub/deep/c.md', '/f/subx.md'], '/f/sub/B.markdown']],
    ['move a folder, not its namesake', followTabs(open, follow('/f/sub', '/f/a/sub')), [['/f/a.md', '/f/a/sub/b.md', '/f/a/sub/deep/c.md', '/f/subx.md'], '/f/a/sub/b.md']],
    ['an unrelated move', followTabs(open, follow('/f/z.md', '/f/y.md')), paths(open)],
    ['remove a file that is not active', removeTabsWhere(open, under('/f/a.md')), [['/f/sub/b.md', '/f/sub/deep/c.md', '/f/subx.md'], '/f/sub/b.md']],
    ['remove a folder holding the active one', removeTabsWhere(open, under('/f/sub')), [['/f/a.md', '/f/subx.md'], '/f/subx.md']],
    ['remove every file', removeTabsWhere(open, under('/f')), [[], null]],
  ];
  for (const [name, result, expected] of cases) assert.deepEqual(paths(result), expected, name);
  const renamed = followTabs(open, follow('/f/sub/b.md', '/f/sub/新名字.txt')).tabs[1];
  assert.deepEqual(renamed, { path: '/f/sub/新名字.txt', title: '新名字.txt', isMarkdown: false });
  assert.equal(followTabs(open, follow('/f/a.md', '/f/甲.md')).tabs[1], open.tabs[1], 'untouched tabs are kept as they are');
});
