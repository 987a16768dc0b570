// The conformance corpus: our small fixtures plus real files of real projects found on this
// machine (system headers, Python's library, packages under node_modules, shell scripts, …).
// Selection is sorted and capped, so one machine always yields the same corpus.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const nodeModules = ['grammars', 'web', 'src/markdown/npm', 'tests/markdown', 'tests/highlight']
  .map((dir) => path.join(root, dir, 'node_modules'));

// Each language: its base scope, fixture extension, and where the machine may hold samples.
export const languages = [
  { name: 'C', scope: 'source.c', fixture: 'c', dirs: ['/usr/include', '/usr/include/x86_64-linux-gnu/sys'], match: /\.h$/, depth: 0 },
  { name: 'C++', scope: 'source.cpp', fixture: 'cpp', dirs: ['/usr/include/c++/12/bits', '/usr/include/c++/12'], match: /(\.h|\.tcc|^[a-z_]+)$/, depth: 0 },
  { name: 'JavaScript', scope: 'source.js', fixture: 'js', dirs: nodeModules, match: /\.(js|mjs|cjs)$/ },
  { name: 'TypeScript', scope: 'source.ts', fixture: 'ts', dirs: nodeModules, match: /\.(d\.ts|ts|mts)$/ },
  { name: 'Python', scope: 'source.python', fixture: 'py', dirs: ['/usr/lib/python3.11', '/usr/lib/python3'], match: /\.py$/, depth: 0 },
  { name: 'Rust', scope: 'source.rust', fixture: 'rs', dirs: ['/usr/share/doc', '/usr/src'], match: /\.rs$/ },
  { name: 'Go', scope: 'source.go', fixture: 'go', dirs: ['/usr/share/doc/git/contrib', '/usr/share/go', '/usr/lib/go/src/strings'], match: /\.go$/ },
  { name: 'Java', scope: 'source.java', fixture: 'java', dirs: ['/usr/share/doc', '/usr/share/java'], match: /\.java$/ },
  { name: 'JSON', scope: 'source.json', fixture: 'json', dirs: nodeModules, match: /^(package|tsconfig)\.json$/ },
  { name: 'YAML', scope: 'source.yaml', fixture: 'yaml', dirs: [...nodeModules, '/usr/share/doc', '/usr/share/perl'], match: /\.ya?ml$/ },
  { name: 'HTML', scope: 'text.html.basic', fixture: 'html', dirs: [...nodeModules, '/usr/share/doc'], match: /\.html?$/ },
  { name: 'CSS', scope: 'source.css', fixture: 'css', dirs: nodeModules, match: /\.css$/ },
  { name: 'Shell', scope: 'source.shell', fixture: 'sh', dirs: [path.join(root, 'scripts'), '/etc/init.d', '/usr/bin', '/usr/sbin'], match: /.*/, depth: 0, shebang: /^#!.*\b(sh|bash)\b/ },
  { name: 'SQL', scope: 'source.sql', fixture: 'sql', dirs: ['/usr/share/postgresql', '/usr/share/doc'], match: /\.sql$/ },
  { name: 'Markdown', scope: 'text.html.markdown', fixture: 'md', dirs: [...nodeModules, '/usr/share/doc'], match: /\.(md|markdown)$/ },
];

const limits = { files: 25, lines: 3000, bytes: 120_000, lineLength: 400, visited: 40_000, depth: 6 };

function sortedEntries(dir) {
  try {
    return fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  } catch {
    return [];
  }
}

// Files of a directory tree, breadth-first and sorted, within the visit limit.
function* walk(dir, maxDepth) {
  let level = [dir];
  let visited = 0;
  for (let depth = 0; depth <= maxDepth && level.length; depth++) {
    const next = [];
    for (const d of level) {
      for (const entry of sortedEntries(d)) {
        if (++visited > limits.visited) return;
        const full = path.join(d, entry.name);
        if (entry.isDirectory()) next.push(full);
        else if (entry.isFile()) yield full;
      }
    }
    level = next;
  }
}

function usable(file, language) {
  let text;
  try {
    if (fs.statSync(file).size > limits.bytes) return null;
    text = fs.readFileSync(file, 'utf8');
  } catch {
    return null;
  }
  if (text.includes('\uFFFD') || text.includes('\0')) return null;
  if (language.shebang && !language.shebang.test(text.slice(0, 200))) return null;
  const lines = text.split('\n');
  if (lines.length < 5 || lines.some((l) => l.length > limits.lineLength)) return null;
  return lines.length;
}

export function buildCorpus() {
  const files = [];
  for (const language of languages) {
    const fixtureDir = path.join(here, 'fixtures');
    for (const entry of sortedEntries(fixtureDir))
      if (entry.name.endsWith('.' + language.fixture))
        files.push({ language: language.name, scope: language.scope, path: path.join(fixtureDir, entry.name) });
    let count = 0;
    let lines = 0;
    const seen = new Set();
    for (const dir of language.dirs) {
      for (const file of walk(dir, language.depth ?? limits.depth)) {
        if (count >= limits.files || lines >= limits.lines) break;
        if (!language.match.test(path.basename(file)) || seen.has(fs.realpathSync(file))) continue;
        const n = usable(file, language);
        if (!n) continue;
        seen.add(fs.realpathSync(file));
        files.push({ language: language.name, scope: language.scope, path: file });
        count++;
        lines += n;
      }
    }
  }
  return { files };
}
