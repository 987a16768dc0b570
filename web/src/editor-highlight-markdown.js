// The editor overlay's Markdown highlighter: line forms first (fences, headings, rules, quotes,
// list items, display formulas), then inline forms left to right. A fence whose info word names
// a code language hands its lines to that language's tokenizer.
import { codeLineHighlighter } from './editor-highlight-code.js';
import { HtmlWriter, highlightLines, joinLines } from './editor-html.js';
import { languageForFenceInfo } from './editor-languages.js';

const FENCE_OPEN = /^( {0,3})(`{3,}|~{3,})(.*)$/;
const FENCE_CLOSE = /^ {0,3}(`{3,}|~{3,})[ \t]*$/;
const FENCE_INFO = /^([ \t]*)([\w+-]+)(.*)$/;
const HEADING = /^ {0,3}#{1,6}[ \t]+\S/;
const THEMATIC_BREAK = /^ {0,3}([-*_])(?:[ \t]*\1){2,}[ \t]*$/;
const TABLE_CELL = '[ \\t]*:?-{2,}:?[ \\t]*';
const TABLE_DELIMITER = new RegExp(`^[ \\t]*\\|?${TABLE_CELL}(?:\\|${TABLE_CELL})*\\|?[ \\t]*$`);
const DISPLAY_MATH = /^([ \t]*)(\$\$.*)$/;
const QUOTE = /^( {0,3}> ?)(.*)$/;
const LIST_ITEM = /^([ \t]*)([-*+]|\d{1,9}[.)])([ \t]+|$)(.*)$/;
const TASK_BOX = /^(\[[ xX]\])(?=[ \t]|$)/;

// Inline forms in the order they are tried; one capturing alternative each.
const INLINE_RULES = [
  ['code', '`+'],
  ['image', '!\\[[^\\]]*\\]\\([^)]*\\)'],
  ['link', '\\[[^\\]]*\\]\\([^)]*\\)'],
  ['bolditalic', '\\*\\*\\*(?=\\S).+?\\*\\*\\*'],
  ['bold', '\\*\\*(?=\\S).+?\\*\\*|(?<!\\w)__(?=\\S).+?__'],
  ['italic', '\\*(?=[^\\s*])[^*]*\\*|(?<!\\w)_(?=[^\\s_])[^_]*_'],
  ['strike', '~~.+?~~'],
  ['math', '\\$\\$[^$]+\\$\\$|\\$[^$]+\\$'],
  ['escape', '\\\\[\\\\`*_{}\\[\\]()#+\\-.!>|~$]'],
  // Nothing inline starts with any other character, so a run of them goes in one step.
  ['text', '[^`!\\[*_~$\\\\]+|[\\s\\S]'],
];
const INLINE = new RegExp(INLINE_RULES.map(([, source]) => `(${source})`).join('|'), 'y');

// Index just past the first run of exactly `length` backticks at or after `from`, or -1.
function codeSpanEnd(line, from, length) {
  for (let i = line.indexOf('`', from); i >= 0; i = line.indexOf('`', i)) {
    let end = i;
    while (line.charCodeAt(end) === 96) end++;
    if (end - i === length) return end;
    i = end;
  }
  return -1;
}

function writeInline(writer, line, start = 0) {
  let position = start;
  while (position < line.length) {
    INLINE.lastIndex = position;
    const match = INLINE.exec(line);
    let group = 1;
    while (match[group] === undefined) group++;
    const [kind] = INLINE_RULES[group - 1];
    let end = position + match[0].length;
    if (kind === 'code') {
      const close = codeSpanEnd(line, end, match[0].length);
      end = close < 0 ? line.length : close;
      writer.add('md-h-code', line.slice(position, end));
    } else if (kind === 'link') {
      const bracketEnd = line.indexOf('](', position) + 1;
      writer.add('md-h-link', line.slice(position, bracketEnd));
      writer.add('md-h-url', line.slice(bracketEnd, end));
    } else {
      writer.add(kind === 'text' ? null : `md-h-${kind}`, match[0]);
    }
    position = end;
  }
}

const FENCE_SNAPSHOT = /^f(.)(\d+) (\S*) ([\s\S]*)$/;

// The Markdown line highlighter writing into `writer` (see editor-html.js).
export function markdownLineHighlighter(writer) {
  let fence = null;
  let inDisplayMath = false;

  function openFence(match) {
    const [, indent, run, info] = match;
    writer.add(null, indent);
    writer.add('md-h-fence', run);
    const word = FENCE_INFO.exec(info);
    const language = word && languageForFenceInfo(word[2]);
    if (word) {
      writer.add(null, word[1]);
      writer.add('md-h-lang', word[2]);
      writer.add(null, word[3]);
    } else {
      writer.add(null, info);
    }
    startFence(run[0], run.length, language);
  }

  function startFence(character, length, language) {
    fence = { character, length, language, code: language ? codeLineHighlighter(language, writer) : null };
  }

  function fenceLine(line) {
    const close = FENCE_CLOSE.exec(line);
    if (close && close[1][0] === fence.character && close[1].length >= fence.length) {
      fence = null;
      writer.add('md-h-fence', line);
    } else if (fence.code) {
      fence.code.write(line);
    } else {
      writer.add('md-h-code', line);
    }
  }

  function listItem(match) {
    const [, indent, marker, space, rest] = match;
    writer.add(null, indent);
    writer.add('md-h-bullet', marker);
    writer.add(null, space);
    const task = TASK_BOX.exec(rest);
    if (task) writer.add('md-h-task', task[1]);
    writeInline(writer, rest, task ? task[1].length : 0);
  }

  function lineForm(line) {
    let match;
    if ((match = FENCE_OPEN.exec(line))) {
      openFence(match);
    } else if (HEADING.test(line)) {
      writer.add('md-h-heading', line);
    } else if (THEMATIC_BREAK.test(line) || (line.includes('|') && TABLE_DELIMITER.test(line))) {
      writer.add('md-h-hr', line);
    } else if ((match = DISPLAY_MATH.exec(line))) {
      writer.add(null, match[1]);
      writer.add('md-h-math', match[2]);
      inDisplayMath = !match[2].includes('$$', 2);
    } else if ((match = QUOTE.exec(line))) {
      writer.add(null, match[1]);
      writer.add('md-h-quote', match[2]);
    } else if ((match = LIST_ITEM.exec(line))) {
      listItem(match);
    } else {
      writeInline(writer, line);
    }
  }

  return {
    write(line) {
      if (fence) {
        fenceLine(line);
      } else if (inDisplayMath) {
        if (line.includes('$$')) inDisplayMath = false;
        writer.add('md-h-math', line);
      } else {
        lineForm(line);
      }
    },
    snapshot() {
      if (fence) return `f${fence.character}${fence.length} ${fence.language ?? ''} ${fence.code?.snapshot() ?? ''}`;
      return inDisplayMath ? 'm' : '';
    },
    restore(snapshot) {
      const open = FENCE_SNAPSHOT.exec(snapshot);
      inDisplayMath = snapshot === 'm';
      fence = null;
      if (open) {
        startFence(open[1], Number(open[2]), open[3] || null);
        fence.code?.restore(open[4]);
      }
    },
  };
}

// The lines' HTML.
export function highlightMarkdownLines(text) {
  const writer = new HtmlWriter();
  return highlightLines(text, writer, markdownLineHighlighter(writer));
}

export function highlightMarkdown(text) {
  return joinLines(highlightMarkdownLines(text));
}
