// Output of the editor's highlighters: escaped text with classed spans, line by line.

const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };
const NEEDS_ESCAPE = /[&<>"]/;
const ESCAPED = /[&<>"]/g;

export function escapeHtml(text) {
  // Most pieces hold nothing to escape; testing first spares building a copy of each.
  return NEEDS_ESCAPE.test(text) ? text.replace(ESCAPED, (character) => ESCAPES[character]) : text;
}

// Collects a text's pieces into lines of HTML. Neighbouring pieces of one class share a span,
// which keeps the overlay's element count (and so its layout time) down.
export class HtmlWriter {
  #lines = [];
  #line = '';
  #pending = '';
  #pendingClass = null;

  // `className` null means plain text.
  add(className, text) {
    if (text === '') return;
    if (className !== this.#pendingClass) {
      this.#flush();
      this.#pendingClass = className;
    }
    this.#pending += text;
  }

  // Ends a line: no span runs across a line break.
  lineBreak() {
    this.#flush();
    this.#pendingClass = null;
    this.#lines.push(this.#line);
    this.#line = '';
  }

  #flush() {
    if (this.#pending === '') return;
    const escaped = escapeHtml(this.#pending);
    this.#line += this.#pendingClass ? `<span class="${this.#pendingClass}">${escaped}</span>` : escaped;
    this.#pending = '';
  }

  lines() {
    this.lineBreak();
    return this.#lines;
  }
}

// A line highlighter writes one line at a time into its writer and carries what a line leaves
// open (a fence, a block comment) to the next. `snapshot()` answers that state as a string, equal
// for equal states and '' when nothing is open; `restore(snapshot)` takes it back, so that a text
// can be highlighted again from any line.

// Runs `highlighter` over every line of `text`, all writing into `writer`; answers the lines' HTML.
export function highlightLines(text, writer, highlighter) {
  const lines = text.split('\n');
  for (let i = 0; i < lines.length; i++) {
    if (i > 0) writer.lineBreak();
    highlighter.write(lines[i]);
  }
  return writer.lines();
}

// One HTML text of the lines. A text ending in a line break gets a trailing space, so that its
// last, empty line keeps a line's height and the caret there lines up with the overlay.
export function joinLines(lines) {
  const html = lines.join('\n');
  return lines.length > 1 && lines[lines.length - 1] === '' ? `${html} ` : html;
}
