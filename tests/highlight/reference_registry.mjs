// The reference tokenizer set up with the same grammars and injections as our engine.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const require = createRequire(path.join(root, 'grammars/package.json'));
const textmate = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');
const grammarDir = path.join(root, 'grammars/node_modules/tm-grammars/grammars');

// Our registry: base scope to grammar file, and which injection grammars apply to which scope.
function readRegistry() {
  const files = new Map();
  const injections = new Map();
  const text = fs.readFileSync(path.join(root, 'src/highlight/data/registry.tsv'), 'utf8');
  for (const line of text.split('\n')) {
    if (!line || line.startsWith('#')) continue;
    const [, grammar, scope, , , injectedInto] = line.split('\t');
    if (grammar !== '-') files.set(scope, path.join(grammarDir, `${grammar}.json`));
    for (const target of injectedInto === '-' ? [] : injectedInto.split(' ')) {
      if (!injections.has(target)) injections.set(target, []);
      injections.get(target).push(scope);
    }
  }
  return { files, injections };
}

let wasmLoaded = null;

// A reference tokenizer with a registry of its own: each call starts with no grammar read yet.
export async function loadReference() {
  wasmLoaded ??= (async () => {
    const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm'));
    await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  })();
  await wasmLoaded;
  const { files, injections } = readRegistry();
  const registry = new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (sources) => new oniguruma.OnigScanner(sources),
      createOnigString: (s) => new oniguruma.OnigString(s),
    }),
    loadGrammar: async (scope) => {
      if (scope === 'text.plain') return { scopeName: 'text.plain', patterns: [] };
      const file = files.get(scope);
      return file ? JSON.parse(fs.readFileSync(file, 'utf8')) : null;
    },
    getInjections: (scope) => injections.get(scope),
  });
  return {
    grammar: (scope) => registry.loadGrammar(scope),
    // Tokens of every line; lines are split at "\n" only, as our engine splits them.
    tokenizeText(grammar, text) {
      const lines = text.split('\n');
      if (lines.length && lines[lines.length - 1] === '') lines.pop();
      let state = textmate.INITIAL;
      const out = [];
      for (const line of lines) {
        const result = grammar.tokenizeLine(line, state);
        state = result.ruleStack;
        const tokens = [];
        for (const t of result.tokens) {
          const end = Math.min(t.endIndex, line.length);
          if (end > t.startIndex) tokens.push({ startIndex: t.startIndex, endIndex: end, scopes: t.scopes });
        }
        out.push(tokens);
      }
      return out;
    },
  };
}
