// Reference side of the highlighter benchmark: writes the corpus manifest, then tokenizes every
// file with vscode-textmate + vscode-oniguruma (one warm-up pass, one timed pass) and prints the
// lines and seconds per language as JSON.
//
//   node highlight_reference.mjs MANIFEST_OUT.json
import fs from 'node:fs';
import { buildCorpus } from '../tests/highlight/corpus.mjs';
import { loadReference } from '../tests/highlight/reference_registry.mjs';

const manifest = buildCorpus();
fs.writeFileSync(process.argv[2], JSON.stringify(manifest, null, 2));
const reference = await loadReference();
const work = [];
for (const file of manifest.files) {
  const grammar = await reference.grammar(file.scope);
  if (grammar) work.push({ ...file, grammar, text: fs.readFileSync(file.path, 'utf8') });
}
const result = {};
for (const pass of ['warm-up', 'timed']) {
  for (const { language, grammar, text } of work) {
    const start = process.hrtime.bigint();
    const lines = reference.tokenizeText(grammar, text).length;
    const seconds = Number(process.hrtime.bigint() - start) / 1e9;
    if (pass !== 'timed') continue;
    result[language] ??= { lines: 0, seconds: 0 };
    result[language].lines += lines;
    result[language].seconds += seconds;
  }
}
console.log(JSON.stringify(result));
