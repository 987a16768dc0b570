// Share of the reference's tokens that our engine reproduces exactly (same range, same scopes),
// per language.
import fs from 'node:fs';

function readDump(file) {
  const byPath = new Map();
  for (const line of fs.readFileSync(file, 'utf8').split('\n'))
    if (line) {
      const entry = JSON.parse(line);
      byPath.set(entry.path, entry);
    }
  return byPath;
}

export function compareDumps(manifest, referenceFile, oursFile, { examples = 0 } = {}) {
  const reference = readDump(referenceFile);
  const ours = readDump(oursFile);
  const perLanguage = new Map();
  const notes = [];
  for (const { language, path } of manifest.files) {
    if (!perLanguage.has(language)) perLanguage.set(language, { tokens: 0, same: 0, lines: 0, files: 0 });
    const stats = perLanguage.get(language);
    const ref = reference.get(path);
    const our = ours.get(path);
    if (!ref || ref.error) {
      notes.push(`${path}: skipped, the reference failed (${ref ? ref.error : 'no output'})`);
      continue;
    }
    stats.files++;
    stats.lines += ref.lines.length;
    if (our && our.error) notes.push(`${path}: our engine stopped (${our.error})`);
    let shown = 0;
    ref.lines.forEach((tokens, i) => {
      const mine = new Set(((our && our.lines[i]) || []).map((t) => JSON.stringify(t)));
      for (const token of tokens) {
        stats.tokens++;
        if (mine.has(JSON.stringify(token))) stats.same++;
        else if (shown++ < examples) notes.push(`${path}:${i + 1}: ${JSON.stringify(token)}`);
      }
    });
  }
  return { perLanguage, notes };
}
