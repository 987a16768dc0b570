import assert from 'node:assert/strict';
import { test } from 'node:test';
import { formatShortcut, titleWithShortcut } from '../src/shortcuts.js';
import { readStartParams } from '../src/start-params.js';

test('formatShortcut on a Mac and elsewhere', () => {
  const cases = [
    ['mod+O', '⌘O', 'Ctrl+O'],
    ['shift+Enter', '⇧Enter', 'Shift+Enter'],
    ['shift+mod+Z', '⇧⌘Z', 'Shift+Ctrl+Z'],
    ['mod+-', '⌘-', 'Ctrl+-'],
    ['mod++', '⌘+', 'Ctrl++'],
    ['F1', 'F1', 'F1'],
    ['Esc', 'Esc', 'Esc'],
  ];
  for (const [spec, mac, other] of cases) {
    assert.equal(formatShortcut(spec, true), mac, spec);
    assert.equal(formatShortcut(spec, false), other, spec);
  }
});

test('titleWithShortcut replaces a trailing parenthesised part, so labelling twice adds one suffix', () => {
  const cases = [
    ['打开文件或文件夹', '⌘O', '打开文件或文件夹 (⌘O)'],
    ['打开文件或文件夹 (⌘O)', '⌘O', '打开文件或文件夹 (⌘O)'],
    ['预览模式（只读阅读）', 'Ctrl+P', '预览模式 (Ctrl+P)'],
    ['保存  （旧）  ', 'Ctrl+S', '保存 (Ctrl+S)'],
    ['上一个', 'Shift+Enter', '上一个 (Shift+Enter)'],
  ];
  for (const [title, formatted, expected] of cases) {
    assert.equal(titleWithShortcut(title, formatted), expected, title);
  }
  const once = titleWithShortcut('搜索', 'Ctrl+F');
  assert.equal(titleWithShortcut(once, 'Ctrl+F'), once);
});

test('start-up parameters', () => {
  assert.deepEqual(readStartParams(''), { token: '', file: null, anchor: null, folder: null });
  assert.deepEqual(readStartParams('?token=t0k&file=%2Fhome%2Fa%20b.md&anchor=intro&folder=%2Fhome'), {
    token: 't0k',
    file: '/home/a b.md',
    anchor: 'intro',
    folder: '/home',
  });
  assert.deepEqual(readStartParams('?token=&file='), { token: '', file: null, anchor: null, folder: null });
});
