// Writes the CommonMark examples of the commonmark-spec package as one JSON file.
import { writeFileSync } from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const { tests } = require("commonmark-spec");
writeFileSync(
  process.argv[2],
  JSON.stringify(tests.map(({ number, section, markdown }) => ({ number, section, markdown }))),
);
