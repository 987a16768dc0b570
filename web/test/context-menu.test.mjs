import assert from 'node:assert/strict';
import { test } from 'node:test';
import { SEPARATOR, clampMenuPosition, nextEnabledIndex, tidyMenuItems } from '../src/context-menu.js';

const a = { id: 'a', label: 'A' };
const b = { id: 'b', label: 'B' };
const c = { id: 'c', label: 'C', disabled: true };

test('separators only stand between items', () => {
  const cases = [
    [[], []],
    [[SEPARATOR], []],
    [[SEPARATOR, SEPARATOR, SEPARATOR], []],
    [[a], [a]],
    [[SEPARATOR, a], [a]],
    [[a, SEPARATOR], [a]],
    [[a, SEPARATOR, SEPARATOR, b], [a, SEPARATOR, b]],
    [[SEPARATOR, a, SEPARATOR, SEPARATOR, b, SEPARATOR, c, SEPARATOR], [a, SEPARATOR, b, SEPARATOR, c]],
    // A disabled item still counts as an item.
    [[c, SEPARATOR], [c]],
  ];
  for (const [items, expected] of cases) assert.deepEqual(tidyMenuItems(items), expected, JSON.stringify(items));
});

test('a menu stays 8 px inside the viewport', () => {
  const viewport = { width: 800, height: 600 };
  const size = { width: 210, height: 120 };
  const cases = [
    ['where asked when it fits', [100, 100], { left: 100, top: 100 }],
    ['fits exactly at the margin', [582, 472], { left: 582, top: 472 }],
    ['pushed back from the right edge', [700, 100], { left: 582, top: 100 }],
    ['pushed back from the bottom edge', [100, 590], { left: 100, top: 472 }],
    ['pushed back from the corner', [799, 599], { left: 582, top: 472 }],
    ['kept off the left and top edges', [2, -5], { left: 8, top: 8 }],
  ];
  for (const [name, [x, y], expected] of cases) assert.deepEqual(clampMenuPosition(x, y, size, viewport), expected, name);
  // Too big for the window: it starts at the margin and runs past the far edge.
  assert.deepEqual(clampMenuPosition(50, 50, { width: 300, height: 700 }, { width: 200, height: 500 }), { left: 8, top: 8 });
});

test('the arrow keys step over disabled items and wrap around', () => {
  const enabled = [true, false, true, true, false];
  const cases = [
    ['down from nothing starts at the first', -1, 1, 0],
    ['up from nothing starts at the last enabled', -1, -1, 3],
    ['down skips a disabled item', 0, 1, 2],
    ['down from the last enabled wraps', 3, 1, 0],
    ['up from the first wraps', 0, -1, 3],
    ['up skips a disabled item', 2, -1, 0],
  ];
  for (const [name, from, step, expected] of cases) assert.equal(nextEnabledIndex(enabled, from, step), expected, name);
  assert.equal(nextEnabledIndex([false, false], -1, 1), -1, 'nothing enabled');
  assert.equal(nextEnabledIndex([false, true, false], -1, -1), 1, 'up from nothing skips a disabled last');
  assert.equal(nextEnabledIndex([], -1, 1), -1, 'empty');
});
