import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { offsetForRatio, scrollRatio } from '../src/scroll-ratio.js';

describe('scroll ratio of a position', () => {
  // [name, offset, scroll height, visible height, ratio]
  const cases = [
    ['top', 0, 3000, 1000, 0],
    ['bottom', 2000, 3000, 1000, 1],
    ['middle', 500, 3000, 1000, 0.25],
    ['content that does not scroll', 0, 800, 800, 0],
    ['content shorter than the view', 0, 500, 800, 0],
    ['an offset past the end (elastic scrolling)', 2100, 3000, 1000, 1],
    ['a negative offset (elastic scrolling)', -20, 3000, 1000, 0],
    ['fractional heights', 100.5, 1201, 1000, 0.5],
  ];
  for (const [name, offset, height, visible, ratio] of cases) {
    test(name, () => assert.equal(scrollRatio(offset, height, visible), ratio));
  }
});

describe('offset for a ratio', () => {
  // [name, ratio, scroll height, visible height, offset]
  const cases = [
    ['top', 0, 3000, 1000, 0],
    ['bottom', 1, 3000, 1000, 2000],
    ['a quarter', 0.25, 3000, 1000, 500],
    ['content that does not scroll', 0.7, 800, 800, 0],
    ['content shorter than the view', 0.7, 500, 800, 0],
    ['a stored ratio above 1', 1.7, 3000, 1000, 2000],
    ['a stored ratio below 0', -0.5, 3000, 1000, 0],
    ['a ratio that is not a number', Number.NaN, 3000, 1000, 0],
  ];
  for (const [name, ratio, height, visible, offset] of cases) {
    test(name, () => assert.equal(offsetForRatio(ratio, height, visible), offset));
  }

  test('a ratio taken and given back lands on the same offset at another size', () => {
    const ratio = scrollRatio(600, 4000, 1000);
    assert.equal(offsetForRatio(ratio, 8000, 2000), 1200);
  });
});
