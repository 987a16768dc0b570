// Builds the corpus, tokenizes it with the reference and with our engine, and prints the share
// of identical tokens per language; fails when any language is below 99 %.
//
//   node run_conformance.mjs --dump PATH/highlight_dump_tokens --work DIR [--examples N]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildCorpus, languages } from './corpus.mjs';
import { compareDumps } from './compare_tokens.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = Object.fromEntries(process.argv.slice(2).reduce((pairs, arg, i, all) =>
  (arg.startsWith('--') ? [...pairs, [arg.slice(2), all[i + 1]]] : pairs), []));
const work = path.resolve(args.work || 'conformance');
fs.mkdirSync(work, { recursive: true });

const manifest = buildCorpus();
const manifestFile = path.join(work, 'manifest.json');
fs.writeFileSync(manifestFile, JSON.stringify(manifest, null, 2));
const referenceFile = path.join(work, 'reference.jsonl');
const oursFile = path.join(work, 'ours.jsonl');
execFileSync(process.execPath, [path.join(here, 'reference_tokens.mjs'), manifestFile, referenceFile], { stdio: 'inherit' });
execFileSync(args.dump, [manifestFile, oursFile], { stdio: 'inherit' });

const { perLanguage, notes } = compareDumps(manifest, referenceFile, oursFile, { examples: Number(args.examples || 0) });
for (const note of notes) console.log(note);
let failed = 0;
console.log('language     files   lines  tokens  identical');
for (const { name } of languages) {
  const s = perLanguage.get(name) || { tokens: 0, same: 0, lines: 0, files: 0 };
  const share = s.tokens ? (100 * s.same) / s.tokens : 0;
  const ok = s.tokens > 0 && share >= 99;
  if (!ok) failed++;
  console.log(`${name.padEnd(12)} ${String(s.files).padStart(5)} ${String(s.lines).padStart(7)} ${String(s.tokens).padStart(7)}  ${share.toFixed(2).padStart(6)} %${ok ? '' : '  BELOW 99 %'}`);
}
console.log(`${languages.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
