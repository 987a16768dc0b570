// Writes a libFuzzer seed corpus for fuzz_regex_forms: patterns of the bundled grammars, each with
// a line of the highlighter's fixtures to search, one seed per pattern (at most 4 000).
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const root = new URL("..", import.meta.url).pathname;
const grammars = join(root, "grammars/node_modules/tm-grammars/grammars");
const fixtures = join(root, "tests/highlight/fixtures");
const dir = process.argv[2];
mkdirSync(dir, { recursive: true });

const patterns = new Set();
const collect = (node) => {
  if (Array.isArray(node)) return node.forEach(collect);
  if (!node || typeof node !== "object") return;
  for (const [key, value] of Object.entries(node)) {
    if (["match", "begin", "end", "while"].includes(key) && typeof value === "string") {
      if (!value.includes("\n")) patterns.add(value);
    } else {
      collect(value);
    }
  }
};
for (const file of readdirSync(grammars)) collect(JSON.parse(readFileSync(join(grammars, file), "utf8")));

const lines = readdirSync(fixtures).flatMap((file) => readFileSync(join(fixtures, file), "utf8").split("\n"));
[...patterns].slice(0, 4000).forEach((pattern, i) => {
  writeFileSync(join(dir, `pattern-${i}`), `${pattern}\n${lines[(i * 7919) % lines.length]}`);
});
