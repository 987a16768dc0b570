// Shared pieces of the browser tests: the real binary started headless with its own HOME,
// Debian's Chromium driven through playwright-core, and temporary fixture folders.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, '../..');

// ctest passes the binary it built; by hand the default build folder is used.
export const sorvelBinary = process.env.SORVEL_BINARY ?? join(repoRoot, 'build/src/main/sorvel');

// Screenshots land where the run says, so that a person can look at them afterwards.
export const screenshotDir = process.env.SORVEL_SCREENSHOTS ?? join(repoRoot, 'build/e2e-screenshots');

// A temporary folder holding `files` ({relative path: contents}); removed by `cleanup`.
export function makeFolder(files = {}, prefix = 'sorvel-e2e-') {
  const root = mkdtempSync(join(tmpdir(), prefix));
  for (const [name, contents] of Object.entries(files)) {
    const path = join(root, name);
    mkdirSync(dirname(path), { recursive: true });
    writeFileSync(path, contents);
  }
  return { root, path: (name) => join(root, name), cleanup: () => rmSync(root, { recursive: true, force: true }) };
}

const ADDRESS_LINE = /sorvel headless: (http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]+)\S*)/;

// Starts `sorvel --headless ...args` with HOME in a fresh temporary folder and resolves once it
// prints its address. `home` may be passed to keep settings and history across restarts.
export async function startService({ args = [], home, env = {} } = {}) {
  const ownHome = home === undefined;
  const homeDir = home ?? mkdtempSync(join(tmpdir(), 'sorvel-home-'));
  const childEnv = { ...process.env, HOME: homeDir, NO_COLOR: '1', ...env };
  delete childEnv.XDG_DATA_HOME;
  // Default applications are read and written in the temporary HOME, never the machine's own;
  // applications come from the system's folder alone, so an installed sorvel does not count.
  delete childEnv.XDG_CONFIG_HOME;
  childEnv.XDG_DATA_DIRS = env.XDG_DATA_DIRS ?? '/usr/share';
  const child = spawn(sorvelBinary, ['--headless', ...args], { env: childEnv, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const address = await new Promise((resolvePromise, reject) => {
    const timer = setTimeout(() => reject(new Error(`no address within 10 s:\n${output}`)), 10_000);
    const onData = (chunk) => {
      output += chunk;
      const m = ADDRESS_LINE.exec(output);
      if (m) {
        clearTimeout(timer);
        resolvePromise({ url: m[1], origin: `http://127.0.0.1:${m[2]}`, port: Number(m[2]), token: m[3] });
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.on('exit', (code) => reject(new Error(`sorvel exited with ${code}:\n${output}`)));
  });
  const exited = new Promise((r) => child.once('exit', r));
  return {
    ...address,
    home: homeDir,
    output: () => output,
    // The start address with other query parameters (file, folder, anchor), the token kept.
    pageUrl(params = {}) {
      const url = new URL(`${address.origin}/`);
      url.searchParams.set('token', address.token);
      for (const [k, v] of Object.entries(params)) url.searchParams.set(k, v);
      return url.href;
    },
    // An API call from the test itself, as the page would make it.
    async api(path, init = {}) {
      const url = new URL(path, address.origin);
      url.searchParams.set('token', address.token);
      const res = await fetch(url, init);
      const text = await res.text();
      let body = text;
      try { body = JSON.parse(text); } catch { /* not JSON */ }
      return { status: res.status, body, headers: res.headers };
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGINT');
        const timer = setTimeout(() => child.kill('SIGKILL'), 5_000);
        await exited;
        clearTimeout(timer);
      }
      if (ownHome) rmSync(homeDir, { recursive: true, force: true });
    },
  };
}

// Debian's Chromium, never a downloaded one; the flags keep it off the network.
export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--lang=zh-CN',
    ],
  });
}

// A fresh context and page; `errors` collects uncaught page errors so tests can assert none.
// `bypassCSP` switches the page's script policy off, to test the defences behind it on their own.
export async function newPage(browser, { viewport = { width: 1280, height: 800 }, colorScheme = 'light', permissions = [], bypassCSP = false } = {}) {
  const context = await browser.newContext({ viewport, colorScheme, locale: 'zh-CN', permissions, bypassCSP });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  return { context, page, errors };
}

export function screenshotPath(name) {
  mkdirSync(screenshotDir, { recursive: true });
  return join(screenshotDir, `${name}.png`);
}

// Resolves once the page shows a document (the welcome screen hidden, the article filled).
export async function waitForDocument(page, timeout = 10_000) {
  await page.waitForFunction(
    () => document.getElementById('welcome').hidden && document.getElementById('article').childElementCount > 0,
    undefined,
    { timeout },
  );
}

// Polls `probe` (run in the test) until it answers something truthy; bounded by `timeout`.
export async function eventually(probe, { timeout = 5_000, interval = 50, message = 'condition not met' } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`${message} within ${timeout} ms`);
    await new Promise((r) => setTimeout(r, interval));
  }
}

// The usual setting of a test file: a fixture folder holding `files`, one service and one
// browser for all its tests, set up before them and removed after. The returned object fills in
// when the tests start.
export function sharedFixture(files = {}) {
  const fixture = {};
  before(async () => {
    fixture.folder = makeFolder(files);
    fixture.service = await startService();
    fixture.browser = await launchBrowser();
  });
  after(async () => {
    await fixture.browser?.close();
    await fixture.service?.stop();
    fixture.folder?.cleanup();
  });
  return fixture;
}
