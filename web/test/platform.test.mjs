import assert from 'node:assert/strict';
import { test } from 'node:test';
import { isMac, isMacUserAgent } from '../src/platform.js';

test('a Mac is told by its user agent, phones and tablets excluded', () => {
  const cases = [
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)', true],
    ['Mozilla/5.0 (macintosh; intel mac os x 13_0)', true],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36', false],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.0 Safari/605.1.15', false],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36', false],
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15', false],
    ['Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X) AppleWebKit/605.1.15', false],
    ['', false],
  ];
  for (const [agent, mac] of cases) assert.equal(isMacUserAgent(agent), mac, agent);
});

test('a user agent that cannot be read counts as not a Mac', () => {
  Object.defineProperty(globalThis, 'navigator', {
    configurable: true,
    get() {
      throw new Error('no navigator here');
    },
  });
  try {
    assert.equal(isMac(), false);
  } finally {
    delete globalThis.navigator;
  }
});
