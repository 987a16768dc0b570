#!/usr/bin/env node
// Builds the page's static files: node build.mjs [--out DIR] (default: dist/ beside this file).
//
// The output is a pure function of the sources and the locked packages, and files whose bytes
// did not change are left untouched, so whatever embeds the folder rebuilds only on real change.

import { createHash } from 'node:crypto';
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, isAbsolute, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import * as esbuild from 'esbuild';

const webDir = dirname(fileURLToPath(import.meta.url));
const srcDir = join(webDir, 'src');
const modulesDir = join(webDir, 'node_modules');
const katexDir = join(modulesDir, 'katex', 'dist');

// Our style sheet, in cascade order: later files may refine earlier ones.
const STYLE_SHEETS = [
  'tokens.css',
  'base.css',
  'toolbar.css',
  'layout.css',
  'editor.css',
  'filetree.css',
  'toc.css',
  'tabbar.css',
  'searchbar.css',
  'overlays.css',
  'menus.css',
  'markdown.css',
  'code.css',
  'media.css',
];

const FONT_FACE_COUNT = 20;
const FONT_FORMATS = ['woff2', 'woff', 'ttf'];
const EXPECTED_FILE_COUNT = 1 + 5 + FONT_FACE_COUNT * FONT_FORMATS.length;

function fail(message) {
  throw new Error(`build: ${message}`);
}

function packageVersion(name) {
  return JSON.parse(readFileSync(join(modulesDir, name, 'package.json'), 'utf8')).version;
}

function contentHash(bytes) {
  return createHash('sha256').update(bytes).digest('hex').slice(0, 8);
}

// KaTeX refers to its fonts as fonts/<name>.<ext>. The page serves them beside the style sheet
// under a content-hashed name, so a changed font never meets a stale cached copy.
function katexStyles() {
  const css = readFileSync(join(katexDir, 'katex.min.css'), 'utf8');
  const fonts = new Map();
  const fontUrl = /url\((['"]?)fonts\/(KaTeX_[A-Za-z0-9_-]+)\.(woff2|woff|ttf)\1\)/g;
  const rewritten = css.replace(fontUrl, (_match, _quote, face, ext) => {
    const source = `${face}.${ext}`;
    if (!fonts.has(source)) {
      const bytes = readFileSync(join(katexDir, 'fonts', source));
      fonts.set(source, { name: `${face}-${contentHash(bytes)}.${ext}`, bytes });
    }
    return `url("./${fonts.get(source).name}")`;
  });
  const leftover = rewritten.match(/url\((?!"\.\/KaTeX_)[^)]*\)/);
  if (leftover) fail(`unexpected url in KaTeX's style sheet: ${leftover[0]}`);
  const shipped = readdirSync(join(katexDir, 'fonts')).sort();
  const referenced = [...fonts.keys()].sort();
  if (shipped.join('\n') !== referenced.join('\n')) {
    fail(`KaTeX's style sheet and its font folder disagree (${referenced.length} referenced, ${shipped.length} shipped)`);
  }
  return { css: rewritten, fonts: [...fonts.values()] };
}

function ownStyles() {
  const present = readdirSync(join(srcDir, 'styles')).filter((name) => name.endsWith('.css'));
  const unlisted = present.filter((name) => !STYLE_SHEETS.includes(name));
  if (unlisted.length) fail(`style sheets missing from the build order: ${unlisted.join(', ')}`);
  return STYLE_SHEETS.map((name) => readFileSync(join(srcDir, 'styles', name), 'utf8')).join('\n');
}

function pageMarkup() {
  const html = readFileSync(join(srcDir, 'index.html'), 'utf8')
    .replaceAll('@KATEX_VERSION@', packageVersion('katex'))
    .replaceAll('@MERMAID_VERSION@', packageVersion('mermaid'));
  const leftover = html.match(/@[A-Z_]+@/);
  if (leftover) fail(`unknown placeholder in index.html: ${leftover[0]}`);
  return html;
}

// One self-contained script per entry: the service embeds a fixed set of files, so dynamic
// imports must be inlined (no splitting) rather than emitted as chunks.
async function bundle(entry, { strict = false } = {}) {
  const result = await esbuild.build({
    entryPoints: [join(srcDir, entry)],
    bundle: true,
    format: 'iife',
    minify: true,
    target: 'es2020',
    platform: 'browser',
    splitting: false,
    write: false,
    logLevel: 'silent',
    legalComments: 'eof',
    define: { 'process.env.NODE_ENV': '"production"' },
    banner: strict ? { js: '"use strict";' } : undefined,
    absWorkingDir: webDir,
  });
  if (result.outputFiles.length !== 1) fail(`${entry} bundled into ${result.outputFiles.length} files`);
  return result.outputFiles[0].contents;
}

async function buildFiles() {
  const katex = katexStyles();
  const [appJs, mathJs, mermaidJs] = await Promise.all([
    bundle('main.js', { strict: true }),
    bundle('adapters/math.js'),
    bundle('adapters/mermaid.js'),
  ]);
  const files = new Map([
    ['index.html', pageMarkup()],
    ['assets/app.css', `${katex.css}\n${ownStyles()}`],
    ['assets/app.js', appJs],
    ['assets/icon.svg', readFileSync(join(srcDir, 'icon.svg'))],
    ['assets/math.js', mathJs],
    ['assets/mermaid.js', mermaidJs],
  ]);
  for (const font of katex.fonts) files.set(`assets/${font.name}`, font.bytes);
  if (files.size !== EXPECTED_FILE_COUNT) fail(`produced ${files.size} files, expected ${EXPECTED_FILE_COUNT}`);
  return files;
}

function listTree(dir, prefix = '') {
  let entries;
  try {
    entries = readdirSync(dir, { withFileTypes: true });
  } catch (error) {
    if (error.code === 'ENOENT') return { files: [], dirs: [] };
    throw error;
  }
  const files = [];
  const dirs = [];
  for (const entry of entries) {
    const path = prefix ? `${prefix}/${entry.name}` : entry.name;
    if (entry.isDirectory()) {
      const inner = listTree(join(dir, entry.name), path);
      files.push(...inner.files);
      dirs.push(...inner.dirs, path);
    } else {
      files.push(path);
    }
  }
  return { files, dirs };
}

function sameBytes(path, content) {
  try {
    return readFileSync(path).equals(Buffer.from(content));
  } catch {
    return false;
  }
}

function parentDirs(path) {
  const parts = path.split('/').slice(0, -1);
  return parts.map((_, i) => parts.slice(0, i + 1).join('/'));
}

// Leaves the folder holding exactly the built files: stale ones go, unchanged ones keep their
// modification time.
function syncOutput(outDir, files) {
  const existing = listTree(outDir);
  const neededDirs = new Set([...files.keys()].flatMap(parentDirs));
  for (const path of existing.files) {
    if (!files.has(path)) rmSync(join(outDir, path), { force: true });
  }
  for (const path of existing.dirs) {
    if (!neededDirs.has(path)) rmSync(join(outDir, path), { recursive: true, force: true });
  }
  let written = 0;
  for (const [path, content] of files) {
    const target = join(outDir, path);
    if (sameBytes(target, content)) continue;
    mkdirSync(dirname(target), { recursive: true });
    writeFileSync(target, content);
    written += 1;
  }
  const count = listTree(outDir).files.length;
  if (count !== EXPECTED_FILE_COUNT) fail(`${outDir} holds ${count} files, expected ${EXPECTED_FILE_COUNT}`);
  return written;
}

function isWithin(dir, path) {
  const rel = relative(dir, path);
  return rel === '' || (!rel.startsWith('..') && !isAbsolute(rel));
}

// Everything else in the output folder is deleted, so it must be neither a source folder nor
// one that holds the sources.
function checkedOutDir(out) {
  const outDir = resolve(out);
  const sourceDirs = ['src', 'test', 'node_modules'].map((name) => join(webDir, name));
  if (isWithin(outDir, webDir) || sourceDirs.some((dir) => isWithin(dir, outDir))) {
    fail(`refusing to build into ${outDir}: it would delete sources`);
  }
  return outDir;
}

async function main() {
  const { values } = parseArgs({ options: { out: { type: 'string', default: join(webDir, 'dist') } } });
  const outDir = checkedOutDir(values.out);
  const files = await buildFiles();
  const written = syncOutput(outDir, files);
  console.log(`built ${files.size} files into ${outDir} (${written} changed)`);
}

main().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
