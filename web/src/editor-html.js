// Output of the editor's highlighters: escaped text with classed spans.

const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };
const NEEDS_ESCAPE = /[&<>"]/;
const ESCAPED = /[&<>"]/g;

export function escapeHtml(text) {
  // Most pieces hold nothing to escape; testing first spares building a copy of each.
  return NEEDS_ESCAPE.test(text) ? text.replace(ESCAPED, (character) => ESCAPES[character]) : text;
}

// Collects a text's pieces. Neighbouring pieces of one class share a span, which keeps the
// overlay's element count (and so its layout time) down without changing what it shows.
export class HtmlWriter {
  #parts = [];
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
    this.#parts.push('\n');
  }

  #flush() {
    if (this.#pending === '') return;
    const escaped = escapeHtml(this.#pending);
    this.#parts.push(this.#pendingClass ? `<span class="${this.#pendingClass}">${escaped}</span>` : escaped);
    this.#pending = '';
  }

  html() {
    this.#flush();
    return this.#parts.join('');
  }
}

// Runs `writeLine` over every line of `text`, all writing into `writer`. A text ending in a line
// break gets a trailing space, so that its last, empty line keeps a line's height and the caret
// there lines up with the overlay.
export function highlightLines(text, writer, writeLine) {
  const lines = text.split('\n');
  for (let i = 0; i < lines.length; i++) {
    if (i > 0) writer.lineBreak();
    writeLine(lines[i]);
  }
  if (text.endsWith('\n')) writer.add(null, ' ');
  return writer.html();
}
