import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { highlightCodeLines, lineHighlighterFor } from '../src/editor-highlight-code.js';
import { IncrementalHighlighter } from '../src/editor-highlight-incremental.js';
import { highlightMarkdownLines, markdownLineHighlighter } from '../src/editor-highlight-markdown.js';

// A small fixed generator, so that a failure can be replayed.
function randomSource(seed) {
  let state = seed;
  return (below) => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return Math.floor((state / 2147483648) * below);
  };
}

// Pieces that open and close what carries from line to line, so that edits move fences,
// comments and formulas over each other.
const CASES = [
  {
    name: 'markdown',
    create: markdownLineHighlighter,
    full: highlightMarkdownLines,
    pieces: [
      '```js\n', '```\n', '~~~~\n', '```python\n', '"""\n', '/* ', ' */', '$$\n', '$$ x $$\n', '# 标题\n',
      '- [ ] 待办 **粗**\n', '> 引用 `code`\n', '\n', '\n\n', 'text 中文 *it* ', '`', '| a | b |\n|---|---|\n',
      '    indented\n', "'''\n", '\\$', 'x',
    ],
  },
  {
    name: 'javascript',
    create: (writer) => lineHighlighterFor('javascript', writer),
    full: (text) => highlightCodeLines(text, 'javascript'),
    pieces: ['/* ', ' */', '`', '${x}', '"', "'", '\\', '// note', '\n', '\n\n', 'const a = 0x1F;', 'f(1)', '/'],
  },
  {
    name: 'python',
    create: (writer) => lineHighlighterFor('python', writer),
    full: (text) => highlightCodeLines(text, 'python'),
    pieces: ['"""', "'''", '"', '#', '\\', '\n', '\n\n', 'def f(x):', '    return 1', '@dec'],
  },
];

// A random edit of `text`: pieces inserted, a range deleted, or a range replaced.
function edit(text, pieces, random) {
  const at = random(text.length + 1);
  const length = Math.min(text.length - at, random(3) === 0 ? random(200) : random(6));
  let inserted = '';
  if (random(3) !== 0) {
    for (let count = 1 + random(3); count > 0; count--) inserted += pieces[random(pieces.length)];
  }
  return text.slice(0, at) + inserted + text.slice(at + length);
}

describe('IncrementalHighlighter', () => {
  for (const { name, create, full, pieces } of CASES) {
    test(`${name}: after each of 400 random edits the lines equal a whole highlight`, () => {
      const random = randomSource(name.length * 7919);
      const highlighter = new IncrementalHighlighter(create);
      let text = '';
      for (let i = 0; i < 60; i++) text += pieces[random(pieces.length)];
      for (let step = 0; step < 400; step++) {
        const previous = highlighter.lines;
        const { first, end, oldEnd } = highlighter.update(text);
        const expected = full(text);
        assert.deepEqual(highlighter.lines, expected, `edit ${step}: ${JSON.stringify(text)}`);
        // Lines outside the answered range kept their HTML from before the edit.
        assert.deepEqual(highlighter.lines.slice(0, first), previous.slice(0, first));
        assert.deepEqual(highlighter.lines.slice(end), previous.slice(oldEnd));
        text = edit(text, pieces, random);
      }
    });
  }

  test('a fence opened far above is carried to the end, and closing it stops at the next line', () => {
    const highlighter = new IncrementalHighlighter(markdownLineHighlighter);
    const tail = Array.from({ length: 50 }, (_, i) => `line ${i} *x*`).join('\n');
    highlighter.update(`start\n\n${tail}`);
    assert.deepEqual(highlighter.update(`start\n\`\`\`\n${tail}`), { first: 1, end: 52, oldEnd: 52 });
    assert.deepEqual(highlighter.lines, highlightMarkdownLines(`start\n\`\`\`\n${tail}`));
    // Typing inside one line of plain text changes that line only.
    assert.deepEqual(highlighter.update(`start\n\`\`\`\n${tail}!`), { first: 51, end: 52, oldEnd: 52 });
    highlighter.update(`start\n\n${tail}`);
    assert.deepEqual(highlighter.update(`start\n\nline 0 *x*\nnew line\n${tail.slice(11)}`), {
      first: 3,
      end: 4,
      oldEnd: 3,
    });
  });
});
