import assert from 'node:assert/strict';
import { test } from 'node:test';
import { clampColumnWidth } from '../src/column-widths.js';
import { excludeLines } from '../src/exclude-dialog.js';
import { folderExportSummary } from '../src/export-folder.js';
import {
  canPaste, fileIconKind, filterTree, followMove, parentPath, renameSelection,
} from '../src/file-tree-rules.js';

const file = (path, isMarkdown = path.endsWith('.md')) => ({ type: 'file', name: path.split('/').pop(), path, size: 1, isMarkdown });
const dir = (path, children) => ({ type: 'dir', name: path.split('/').pop(), path, children });
const names = (node) => node.children.map((c) => (c.type === 'dir' ? [c.name, names(c)] : c.name));

test('the "md" filter keeps Markdown files and the folders that hold some', () => {
  const tree = dir('/r', [
    dir('/r/docs', [file('/r/docs/a.md'), file('/r/docs/b.png')]),
    dir('/r/img', [file('/r/img/c.png')]),
    dir('/r/empty', []),
    dir('/r/deep', [dir('/r/deep/x', [dir('/r/deep/x/y', [file('/r/deep/x/y/z.md')])])]),
    file('/r/notes.md'),
    file('/r/main.rs'),
  ]);
  assert.deepEqual(names(filterTree(tree, 'md')), [['docs', ['a.md']], ['deep', [['x', [['y', ['z.md']]]]]], 'notes.md']);
  assert.equal(filterTree(tree, 'all'), tree);
  // A tree that loses nothing is answered as it is.
  const onlyMarkdown = dir('/m', [dir('/m/s', [file('/m/s/a.md')]), file('/m/b.md')]);
  assert.equal(filterTree(onlyMarkdown, 'md'), onlyMarkdown);
  assert.deepEqual(filterTree(dir('/e', [file('/e/a.txt')]), 'md').children, []);
});

test('icon kinds follow the Markdown mark, then the extension', () => {
  const cases = [
    [file('/a/read.MD', true), 'ft-md'], [file('/a/x.RS'), 'ft-code'], [file('/a/Makefile'), 'ft-doc'],
    [file('/a/build.makefile'), 'ft-code'], [file('/a/p.JPeG'), 'ft-img'], [file('/a/n.txt'), 'ft-doc'],
    [file('/a/noext'), 'ft-doc'], [file('/a/y.lock'), 'ft-code'], [file('/a/i.avif'), 'ft-img'],
  ];
  for (const [node, kind] of cases) assert.equal(fileIconKind(node), kind, node.path);
});

test('paths: parents, moves and renames', () => {
  assert.equal(parentPath('/a/b/c.md'), '/a/b');
  assert.equal(parentPath('C:\\x\\y.md'), 'C:\\x');
  assert.equal(parentPath('/top'), null);
  assert.equal(followMove('/r/a/b.md', '/r/a', '/r/z'), '/r/z/b.md');
  assert.equal(followMove('/r/ab/b.md', '/r/a', '/r/z'), '/r/ab/b.md');
  assert.equal(followMove('/r/a', '/r/a', '/r/z'), '/r/z');
  const cases = [['notes.md', [0, 5]], ['.env', [0, 4]], ['archive.tar.gz', [0, 11]], ['README', [0, 6]], ['a.', [0, 1]]];
  for (const [name, range] of cases) assert.deepEqual(renameSelection(name), range, name);
});

test('paste is refused into itself, into its own subtree and back where a cut item lies', () => {
  const cases = [
    [null, '/r', false],
    [{ path: '/r/a', mode: 'copy', isDir: true }, '/r/a', false],
    [{ path: '/r/a', mode: 'cut', isDir: true }, '/r/a/sub', false],
    [{ path: '/r/a', mode: 'copy', isDir: true }, '/r/a/sub/deeper', false],
    [{ path: '/r/a', mode: 'copy', isDir: true }, '/r/ab', true],
    [{ path: '/r/a.md', mode: 'cut', isDir: false }, '/r', false],
    [{ path: '/r/a.md', mode: 'copy', isDir: false }, '/r', true],
    [{ path: '/r/a.md', mode: 'cut', isDir: false }, '/r/sub', true],
    [{ path: '/r/a', mode: 'cut', isDir: true }, '/r/b', true],
  ];
  for (const [clipboard, target, allowed] of cases) assert.equal(canPaste(clipboard, target), allowed, JSON.stringify([clipboard, target]));
});

test('column widths stay between 170 px and half the window', () => {
  const cases = [[600, 1000, 500], [120, 1000, 170], [260.4, 1000, 260], [300, 300, 170], [400, 341, 170], [200, 401, 200], [999, 1281, 640]];
  for (const [width, viewport, expected] of cases) assert.equal(clampColumnWidth(width, viewport), expected, `${width} in ${viewport}`);
});

test('excluded folders are the trimmed lines that are not empty', () => {
  assert.deepEqual(excludeLines(' node_modules \n\n  \nbuild\r\n目录 二\n'), ['node_modules', 'build', '目录 二']);
  assert.deepEqual(excludeLines(''), []);
});

test('folder export summaries', () => {
  assert.equal(folderExportSummary({ exported: 3, skipped: 0 }), '目录导出完成：3 篇文档');
  assert.equal(folderExportSummary({ exported: 3, skipped: 2 }), '目录导出完成：3 篇成功、2 篇跳过');
});
