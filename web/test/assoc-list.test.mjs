import assert from 'node:assert/strict';
import { test } from 'node:test';
import { assocHandlerText } from '../src/assoc-list.js';

test('a row names sorvel when associated, else the trimmed current handler or an unknown one', () => {
  const cases = [
    [{ associated: true, currentHandler: 'Typora' }, '由 sorvel 打开'],
    [{ associated: false, currentHandler: '  文本编辑器 \n' }, '当前默认：文本编辑器'],
    [{ associated: false, currentHandler: '   ' }, '当前默认：未知应用'],
    [{ associated: false, currentHandler: '' }, '当前默认：未知应用'],
    [{ associated: false }, '当前默认：未知应用'],
    [{ associated: false, currentHandler: null }, '当前默认：未知应用'],
  ];
  for (const [entry, text] of cases) assert.equal(assocHandlerText(entry), text, JSON.stringify(entry));
});
