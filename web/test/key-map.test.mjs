import assert from 'node:assert/strict';
import { test } from 'node:test';
import { keyCommand } from '../src/key-map.js';

const press = (key, mods = {}) => ({ key, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods });

test('keys name their page command with Control or Command, in either case', () => {
  const cases = [
    [press('F1'), 'help'],
    [press('Escape'), 'escape'],
    [press('Escape', { ctrlKey: true }), 'escape'],
    [press('o', { ctrlKey: true }), 'open'],
    [press('O', { metaKey: true, shiftKey: true }), 'open'],
    [press('b', { ctrlKey: true }), 'toggle-filetree'],
    [press('B', { metaKey: true }), 'toggle-filetree'],
    [press('f', { ctrlKey: true }), 'search'],
    [press('F', { metaKey: true }), 'search'],
    [press('w', { ctrlKey: true }), 'close'],
    [press('q', { metaKey: true }), 'quit'],
    [press('=', { ctrlKey: true }), 'zoom-in'],
    [press('+', { ctrlKey: true, shiftKey: true }), 'zoom-in'],
    [press('-', { metaKey: true }), 'zoom-out'],
    [press('0', { ctrlKey: true }), 'zoom-reset'],
  ];
  for (const [event, command] of cases) assert.equal(keyCommand(event), command, JSON.stringify(event));
});

test('plain typing, Alt combinations and keys without a command are left alone', () => {
  const cases = [
    press('f'),
    press('='),
    press('0'),
    press('f', { ctrlKey: true, altKey: true }),
    press('s', { ctrlKey: true }),
    press('x', { metaKey: true }),
    press('F2'),
  ];
  for (const event of cases) assert.equal(keyCommand(event), null, JSON.stringify(event));
});
