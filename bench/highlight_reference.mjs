// Reference side of the highlighter benchmark: writes the corpus manifest, then tokenizes every
// file with vscode-textmate + vscode-oniguruma (a warm-up pass, then timed passes of which the
// fastest counts per file) and prints the lines and CPU seconds per language as JSON. CPU time,
// not wall time, keeps the figures steady on a machine busy with other work.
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
const passes = Number(process.env.HIGHLIGHT_BENCH_PASSES || 3);
const best = work.map(() => Infinity);
const lines = work.map(() => 0);
for (let pass = 0; pass <= passes; pass++) {
  work.forEach(({ grammar, text }, i) => {
    const start = process.cpuUsage();
    lines[i] = reference.tokenizeText(grammar, text).length;
    const used = process.cpuUsage(start);
    const seconds = (used.user + used.system) / 1e6;
    if (pass > 0) best[i] = Math.min(best[i], seconds);
  });
}
const result = {};
work.forEach(({ language }, i) => {
  result[language] ??= { lines: 0, seconds: 0 };
  result[language].lines += lines[i];
  result[language].seconds += best[i];
});
console.log(JSON.stringify(result));
