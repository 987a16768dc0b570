import assert from 'node:assert/strict';
import { test } from 'node:test';
import { dispatchMenuAction, hasMenuAction, registerMenuAction } from '../src/menu-actions.js';

test('only registered actions are known, each carried out once per dispatch', () => {
  const ran = [];
  registerMenuAction('zoom-in', () => ran.push('zoom-in'));
  registerMenuAction('help', () => ran.push('help'));
  const cases = [
    ['zoom-in', true],
    ['help', true],
    ['zoom-out', false],
    ['', false],
    ['toString', false],
    ['__proto__', false],
  ];
  for (const [id, known] of cases) {
    assert.equal(hasMenuAction(id), known, id);
    assert.equal(dispatchMenuAction(id), known, id);
  }
  assert.deepEqual(ran, ['zoom-in', 'help']);
});

test('an action registered twice is a mistake in the page', () => {
  registerMenuAction('about', () => {});
  assert.throws(() => registerMenuAction('about', () => {}), /registered twice/);
});
