// Reference side of the highlighter benchmark: writes the corpus manifest, then tokenizes every
// file with vscode-textmate + vscode-oniguruma (a warm-up pass, then timed passes of which the
// fastest counts) and prints the lines and CPU seconds per file as JSON. With --first-use it also
// times, per language, the first tokenizing of a sample (its first fixture, and the first lines of
// it as a code block) with a registry that has read no grammar yet, and the fastest of five more.
// CPU time, not wall time, keeps the figures steady on a busy machine.
//
//   node highlight_reference.mjs MANIFEST_OUT.json [--first-use]
import fs from 'node:fs';
import { buildCorpus } from '../tests/highlight/corpus.mjs';
import { loadReference } from '../tests/highlight/reference_registry.mjs';

function cpuSeconds(start) {
  const used = process.cpuUsage(start);
  return (used.user + used.system) / 1e6;
}

const manifest = buildCorpus();
fs.writeFileSync(process.argv[2], JSON.stringify(manifest, null, 2));
const reference = await loadReference();
const work = [];
for (const file of manifest.files) {
  const grammar = await reference.grammar(file.scope);
  if (grammar) work.push({ ...file, grammar, text: fs.readFileSync(file.path, 'utf8') });
}
const passes = Number(process.env.HIGHLIGHT_BENCH_PASSES || 3);
const files = {};
for (let pass = 0; pass <= passes; pass++) {
  for (const { path, grammar, text } of work) {
    const start = process.cpuUsage();
    const lines = reference.tokenizeText(grammar, text).length;
    const seconds = cpuSeconds(start);
    if (pass > 0) files[path] = { lines, seconds: Math.min(files[path]?.seconds ?? Infinity, seconds) };
  }
}

// A code block as documents hold them: the start of a sample.
const BLOCK_LINES = 20;
const firstUse = {};
if (process.argv[3] === '--first-use') {
  const timeFirstUse = async (scope, text) => {
    const fresh = await loadReference();
    let start = process.cpuUsage();
    const grammar = await fresh.grammar(scope);
    fresh.tokenizeText(grammar, text);
    const first = cpuSeconds(start);
    let again = Infinity;
    for (let run = 0; run < 5; run++) {
      start = process.cpuUsage();
      fresh.tokenizeText(grammar, text);
      again = Math.min(again, cpuSeconds(start));
    }
    return { first, again };
  };
  for (const { language, scope, path } of manifest.files) {
    if (firstUse[language] || !path.includes('/tests/highlight/fixtures/')) continue;
    const text = fs.readFileSync(path, 'utf8');
    const block = text.split('\n').slice(0, BLOCK_LINES).join('\n') + '\n';
    firstUse[language] = {
      scope, path, blockLines: BLOCK_LINES,
      block: await timeFirstUse(scope, block),
      file: await timeFirstUse(scope, text),
    };
  }
}
console.log(JSON.stringify({ files, firstUse }));
