// Writes every CommonMark example as one file of a libFuzzer seed corpus.
import { mkdirSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";

const require = createRequire(new URL("../tests/markdown/package.json", import.meta.url));
const { tests } = require("commonmark-spec");
const dir = process.argv[2];
mkdirSync(dir, { recursive: true });
for (const example of tests) writeFileSync(join(dir, `example-${example.number}.md`), example.markdown);
