// The editor overlay's tokenizer for source and configuration files: one pass per line, the
// rules tried at each position chosen by its character, carrying only "inside a block comment /
// backtick string / triple-quoted string" from line to line.
import { codeLanguage } from './editor-languages.js';
import { HtmlWriter, highlightLines, joinLines } from './editor-html.js';

const escapeRegExp = (text) => text.replace(/[\\^$.*+?()[\]{}|]/g, '\\$&');

const NUMBER =
  '0[xX][0-9a-fA-F_]+|0[bB][01_]+|0[oO][0-7_]+|\\d[\\d_]*(?:\\.\\d[\\d_]*)?(?:[eE][+-]?\\d+)?';
const LETTERS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz';
const DIGITS = '0123456789';
const OPERATORS = '+-*/%=<>!&|^~?:';
const PUNCTUATION = ';,.()[]{}';

// The rules in the order they are tried at a position, each with the characters it can start
// with; a language keeps those it has. [kind, starting characters, pattern]
function ruleList(language) {
  const triples = (language.strs ?? []).filter((delimiter) => delimiter.length === 3);
  const quotes = (language.strs ?? []).filter((delimiter) => delimiter.length === 1);
  return [
    ['triple', triples.map((triple) => triple[0]).join(''), triples.map(escapeRegExp).join('|')],
    ['block', language.block?.[0][0], language.block && escapeRegExp(language.block[0])],
    ['line', language.line?.[0], language.line && escapeRegExp(language.line)],
    ['string', quotes.join(''), '[\\s\\S]'],
    ['number', DIGITS, NUMBER],
    ['tag', language.html && '<', '<\\/?[A-Za-z][\\w:.-]*'],
    ['entity', language.html && '&', '&(?:#\\d+|#[xX][0-9a-fA-F]+|[A-Za-z][A-Za-z0-9]*);'],
    ['selector', language.css && '.#', '[.#]-?[A-Za-z_][\\w-]*'],
    ['atRule', language.css && '@', '@[\\w-]+'],
    ['annotation', '@', '@[A-Za-z_]\\w*'],
    ['preprocessor', '#', '(?<=^[ \\t]*)#[ \\t]*[A-Za-z_]\\w*'],
    ['variable', language.dollar && '$', '\\$(?:\\{[^}]*\\}|[A-Za-z_]\\w*|\\d+|#)'],
    ['word', `${LETTERS}_$`, '[A-Za-z_$][\\w$]*'],
    ['operator', OPERATORS, '[\\s\\S]'],
    ['punctuation', PUNCTUATION, '[\\s\\S]'],
  ].filter(([, starts, source]) => starts && source);
}

// For each ASCII character, the rules that may start with it, in order. A position whose
// character starts no rule is plain text, and so is the run of such characters after it.
function rulesByFirstCharacter(language) {
  const table = Array.from({ length: 128 }, () => []);
  for (const [kind, starts, source] of ruleList(language)) {
    const rule = { kind, pattern: new RegExp(source, 'y') };
    for (const character of new Set(starts)) table[character.charCodeAt(0)].push(rule);
  }
  return table;
}

const SIMPLE_CLASSES = {
  number: 'ch-num',
  entity: 'ch-at',
  selector: 'ch-pr',
  atRule: 'ch-mac',
  annotation: 'ch-mac',
  preprocessor: 'ch-mac',
  variable: 'ch-mac',
  operator: 'ch-op',
  punctuation: 'ch-pu',
};

const FOLLOWED_BY_EQUALS = /[ \t]*=/y;
const FOLLOWED_BY_PAREN = /[ \t]*\(/y;
const FOLLOWED_BY_COLON = /[ \t]*:/y;
const FOLLOWED_BY_COLON_OR_EQUALS = /[ \t]*[:=]/y;
const CAPITALISED = /^[A-Z][A-Za-z0-9_]*$/;
const ONLY_BLANKS = /^[ \t]*$/;

function followedBy(pattern, line, index) {
  pattern.lastIndex = index;
  return pattern.test(line);
}

// Index just past the first `delimiter` at or after `from` that no backslash escapes, or -1.
function findUnescaped(line, from, delimiter) {
  for (let i = from; i < line.length; i++) {
    if (line.charCodeAt(i) === 92) i++;
    else if (line.startsWith(delimiter, i)) return i + delimiter.length;
  }
  return -1;
}

// Index just past the first `closer` at or after `from`, or -1.
function findCloser(line, from, closer) {
  const index = line.indexOf(closer, from);
  return index < 0 ? -1 : index + closer.length;
}

function compile(language) {
  return {
    language,
    rulesAt: rulesByFirstCharacter(language),
    kw: new Set(language.kw ?? []),
    kw2: new Set(language.kw2 ?? []),
    types: new Set(language.types ?? []),
    lineKw: new Set((language.lineKw ?? []).map((word) => word.toUpperCase())),
  };
}

const compiled = new Map();

function compiledLanguage(name) {
  if (!compiled.has(name)) compiled.set(name, compile(codeLanguage(name)));
  return compiled.get(name);
}

function wordClass(rules, word, line, start, end) {
  const { language } = rules;
  if (language.html && followedBy(FOLLOWED_BY_EQUALS, line, end)) return 'ch-at';
  if (language.html && rules.kw.has(word)) return 'ch-tag';
  if (rules.lineKw.has(word.toUpperCase()) && ONLY_BLANKS.test(line.slice(0, start))) return 'ch-kw';
  if (rules.kw.has(word)) return 'ch-kw';
  if (rules.kw2.has(word)) return 'ch-kw2';
  if (rules.types.has(word) || (language.capsTypes && CAPITALISED.test(word))) return 'ch-ty';
  if (followedBy(FOLLOWED_BY_PAREN, line, end)) return 'ch-fn';
  if (language.kv && followedBy(FOLLOWED_BY_COLON_OR_EQUALS, line, end)) return 'ch-pr';
  return null;
}

// The line highlighter of language `name` (which has a definition) writing into `writer`.
export function codeLineHighlighter(name, writer) {
  const rules = compiledLanguage(name);
  const { language, rulesAt } = rules;
  // What the previous line left open.
  let inBlock = false;
  let inBacktick = false;
  let openTriple = null;

  // Writes from `start` up to `end` as one token, or the rest of the line when `end` is -1;
  // answers where scanning goes on and whether the construct is still open.
  function upTo(line, start, end, className) {
    const stop = end < 0 ? line.length : end;
    writer.add(className, line.slice(start, stop));
    return [stop, end < 0];
  }

  function continueOpen(line) {
    let position = 0;
    if (inBlock) [position, inBlock] = upTo(line, 0, findCloser(line, 0, language.block[1]), 'ch-com');
    if (inBacktick) [position, inBacktick] = upTo(line, position, findUnescaped(line, position, '`'), 'ch-str');
    if (openTriple) {
      let stillOpen;
      [position, stillOpen] = upTo(line, position, findUnescaped(line, position, openTriple), 'ch-str');
      if (!stillOpen) openTriple = null;
    }
    return position;
  }

  function writeString(line, start) {
    const quote = line[start];
    const close = findUnescaped(line, start + 1, quote);
    if (close < 0) {
      if (quote === '`') inBacktick = true;
      writer.add('ch-str', line.slice(start));
      return line.length;
    }
    const isProperty = language.kv && followedBy(FOLLOWED_BY_COLON, line, close);
    writer.add(isProperty ? 'ch-pr' : 'ch-str', line.slice(start, close));
    return close;
  }

  function writeWord(line, start, end) {
    const word = line.slice(start, end);
    // Ruby's "defined?" is a keyword with its question mark.
    if (line[end] === '?' && rules.kw.has(`${word}?`)) {
      writer.add('ch-kw', `${word}?`);
      return end + 1;
    }
    writer.add(wordClass(rules, word, line, start, end), word);
    return end;
  }

  // Writes the token rule `kind` matched from `start` to `end`; answers where scanning goes on.
  function writeToken(line, kind, start, end) {
    switch (kind) {
      case 'triple': {
        const triple = line.slice(start, end);
        const [stop, open] = upTo(line, start, findUnescaped(line, end, triple), 'ch-str');
        if (open) openTriple = triple;
        return stop;
      }
      case 'block': {
        let stop;
        [stop, inBlock] = upTo(line, start, findCloser(line, end, language.block[1]), 'ch-com');
        return stop;
      }
      case 'line':
        writer.add('ch-com', line.slice(start));
        return line.length;
      case 'string':
        return writeString(line, start);
      case 'tag': {
        const nameStart = line[start + 1] === '/' ? start + 2 : start + 1;
        writer.add('ch-pu', line.slice(start, nameStart));
        writer.add('ch-tag', line.slice(nameStart, end));
        return end;
      }
      case 'word':
        return writeWord(line, start, end);
      default:
        writer.add(SIMPLE_CLASSES[kind], line.slice(start, end));
        return end;
    }
  }

  // Tries the rules of the character at `position` in order; answers where scanning goes on.
  function writeAt(line, position) {
    const code = line.charCodeAt(position);
    for (const { kind, pattern } of code < 128 ? rulesAt[code] : []) {
      pattern.lastIndex = position;
      if (pattern.test(line)) return writeToken(line, kind, position, pattern.lastIndex);
    }
    let end = position + 1;
    while (end < line.length) {
      const next = line.charCodeAt(end);
      if (next < 128 && rulesAt[next].length > 0) break;
      end++;
    }
    writer.add(null, line.slice(position, end));
    return end;
  }

  return {
    write(line) {
      let position = continueOpen(line);
      while (position < line.length) position = writeAt(line, position);
    },
    snapshot: () => (inBlock || inBacktick || openTriple ? `${+inBlock}${+inBacktick}${openTriple ?? ''}` : ''),
    restore(snapshot) {
      inBlock = snapshot[0] === '1';
      inBacktick = snapshot[1] === '1';
      openTriple = snapshot.slice(2) || null;
    },
  };
}

// Writes each line as it is: a file whose language has no definition.
function plainLineHighlighter(writer) {
  return { write: (line) => writer.add(null, line), snapshot: () => '', restore() {} };
}

// A line highlighter for `name` (see editor-html.js); a name without a definition gives the
// escaped text.
export function lineHighlighterFor(name, writer) {
  return codeLanguage(name) ? codeLineHighlighter(name, writer) : plainLineHighlighter(writer);
}

// The lines' HTML.
export function highlightCodeLines(text, name) {
  const writer = new HtmlWriter();
  return highlightLines(text, writer, lineHighlighterFor(name, writer));
}

export function highlightCode(text, name) {
  return joinLines(highlightCodeLines(text, name));
}
