// Tokenizes the files of a corpus manifest with the reference tokenizer (vscode-textmate on
// vscode-oniguruma) and writes, per file, every line's tokens as [start, end, "scope scope …"].
//
//   node reference_tokens.mjs MANIFEST.json OUT.jsonl
import fs from 'node:fs';
import { loadReference } from './reference_registry.mjs';

const [manifestPath, outPath] = process.argv.slice(2);
const manifest = JSON.parse(fs.readFileSync(manifestPath, 'utf8'));
const reference = await loadReference();
const out = fs.openSync(outPath, 'w');
for (const { scope, path } of manifest.files) {
  const result = { path, lines: [] };
  try {
    const grammar = await reference.grammar(scope);
    if (!grammar) throw new Error(`unknown scope ${scope}`);
    const text = fs.readFileSync(path, 'utf8');
    result.lines = reference.tokenizeText(grammar, text).map((tokens) =>
      tokens.map((t) => [t.startIndex, t.endIndex, t.scopes.join(' ')]));
  } catch (error) {
    result.error = String(error.message || error);
  }
  fs.writeSync(out, JSON.stringify(result) + '\n');
}
fs.closeSync(out);
