import assert from 'node:assert/strict';
import { test } from 'node:test';
import { clampFontSize } from '../src/zoom.js';

test('font sizes stay within 12 and 28', () => {
  const cases = [[11, 12], [12, 12], [16, 16], [28, 28], [29, 28], [-5, 12], [100, 28]];
  for (const [size, kept] of cases) assert.equal(clampFontSize(size), kept, String(size));
});
