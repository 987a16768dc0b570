// The highlighted copy of the editor's text, drawn under the transparent text area. The user
// types into a plain text field; this layer only paints, so nothing it does can touch the text,
// the caret or the browser's undo history.
import { lineHighlighterFor } from './editor-highlight-code.js';
import { IncrementalHighlighter } from './editor-highlight-incremental.js';
import { markdownLineHighlighter } from './editor-highlight-markdown.js';
import { languageForPath } from './editor-languages.js';

// Longer texts show plain: redrawing them on every frame would make typing lag.
const HIGHLIGHT_SIZE_LIMIT = 64 * 1024;

// The copy is laid out in blocks of lines, and a redraw replaces only the blocks whose lines
// changed. A block ends at an empty line once it has this many lines, so that a line added or
// removed above leaves the blocks below as they were...
const BLOCK_LINES = 32;
// ...or at this many lines in a text without empty lines.
const MAX_BLOCK_LINES = 128;

// A block's HTML: its lines, each ended by the next or by the block's end. A last line left
// empty gets a line break element, which gives it a line's height and no text.
function blockHtml(lines) {
  const html = lines.join('\n');
  return lines[lines.length - 1] === '' ? `${html}<br>` : html;
}

// The line where each block starts, and the line count as the end of the last. An empty line
// of source is an empty line of HTML.
function blockStarts(lines) {
  const starts = [0];
  for (let i = 0; i < lines.length; i++) {
    const count = i - starts[starts.length - 1] + 1;
    if ((count >= BLOCK_LINES && lines[i] === '') || count === MAX_BLOCK_LINES || i === lines.length - 1) {
      starts.push(i + 1);
    }
  }
  return starts;
}

export class HighlightOverlay {
  #textarea;
  #layer;
  #pre;
  #code;
  #language = null;
  #highlighter = null;
  #on = false;
  #scheduled = false;
  #composing = false;
  // The blocks of the copy now: first line, line count and HTML.
  #blocks = [];

  constructor(textarea) {
    this.#textarea = textarea;
    this.#layer = document.createElement('div');
    this.#layer.className = 'editor-hl';
    this.#layer.hidden = true;
    this.#pre = document.createElement('pre');
    this.#pre.setAttribute('aria-hidden', 'true');
    this.#code = document.createElement('code');
    this.#pre.append(this.#code);
    this.#layer.append(this.#pre);
    textarea.before(this.#layer);

    textarea.addEventListener('scroll', () => this.realign(), { passive: true });
    new ResizeObserver(() => this.realign()).observe(textarea);
    // The browser draws the composition inside the text area, whose own text is transparent
    // while the overlay shows; during a composition the text area paints itself instead, and
    // the overlay catches up once the composed text is final.
    textarea.addEventListener('compositionstart', () => this.#setComposing(true));
    textarea.addEventListener('compositionend', () => this.#setComposing(false));
  }

  // Picks the highlighter for the file whose text the text area holds (none without a file),
  // and draws it.
  applyLanguage(path) {
    this.#language = path === null ? null : languageForPath(path);
    const language = this.#language;
    this.#highlighter = new IncrementalHighlighter((writer) =>
      language === 'markdown' ? markdownLineHighlighter(writer) : lineHighlighterFor(language, writer),
    );
    this.#refresh();
  }

  // After an edit: redraws in the next frame, switching the copy on or off there if the text
  // crossed the size limit. A composition is left alone; its end brings the copy up to date.
  scheduleRedraw() {
    if (this.#language === null || this.#scheduled || this.#composing) return;
    this.#scheduled = true;
    requestAnimationFrame(() => {
      this.#scheduled = false;
      if (this.#composing) return;
      if (this.#shouldBeOn() !== this.#on) this.#switch(!this.#on);
      else if (this.#on) this.redraw();
    });
  }

  redraw() {
    const { first, end, oldEnd } = this.#highlighter.update(this.#textarea.value);
    const lines = this.#highlighter.lines;
    const shift = end - oldEnd;
    // A block whose lines all lie outside the highlighted range and which starts and ends where
    // it did keeps its HTML.
    const kept = new Map(this.#blocks.map((block) => [block.start, block]));
    const starts = blockStarts(lines);
    const blocks = [];
    for (let i = 0; i + 1 < starts.length; i++) {
      const start = starts[i];
      const count = starts[i + 1] - start;
      const oldStart = start >= end ? start - shift : start;
      const old = kept.get(oldStart);
      const untouched = start + count <= first || start >= end;
      const html = untouched && old?.count === count ? old.html : blockHtml(lines.slice(start, start + count));
      blocks.push({ start, count, html });
    }
    this.#lay(blocks);
  }

  // Replaces the elements of the blocks between an unchanged start and an unchanged end.
  #lay(blocks) {
    const old = this.#blocks;
    let same = 0;
    while (same < old.length && same < blocks.length && old[same].html === blocks[same].html) same++;
    let sameEnd = 0;
    while (
      sameEnd < old.length - same &&
      sameEnd < blocks.length - same &&
      old[old.length - 1 - sameEnd].html === blocks[blocks.length - 1 - sameEnd].html
    ) {
      sameEnd++;
    }
    const elements = this.#code.children;
    const oldChanged = Array.from({ length: old.length - sameEnd - same }, (_, index) => elements[same + index]);
    const newChanged = blocks.slice(same, blocks.length - sameEnd);
    const before = elements[old.length - sameEnd] ?? null;
    newChanged.forEach(({ html }, index) => {
      let element = oldChanged[index];
      if (!element) {
        element = document.createElement('div');
        this.#code.insertBefore(element, before);
      }
      element.innerHTML = html;
    });
    for (const element of oldChanged.slice(newChanged.length)) element.remove();
    this.#blocks = blocks;
  }

  // Lays the copy exactly under the text area's characters: same inner width (the text area's
  // scroll bar takes room from its lines), shifted by its scroll offsets.
  realign() {
    if (!this.#on) return;
    const textarea = this.#textarea;
    this.#pre.style.width = `${textarea.clientWidth}px`;
    this.#pre.style.transform = `translate(${-textarea.scrollLeft}px, ${-textarea.scrollTop}px)`;
  }

  #shouldBeOn() {
    return this.#language !== null && this.#textarea.value.length <= HIGHLIGHT_SIZE_LIMIT;
  }

  #switch(on) {
    this.#on = on;
    this.#layer.hidden = !on;
    this.#textarea.classList.toggle('hl-src', on);
    if (on) {
      this.redraw();
      this.realign();
    } else {
      // Nothing stale is left to flash up when highlighting comes back.
      this.#code.replaceChildren();
      this.#blocks = [];
      this.#highlighter.clear();
    }
  }

  #setComposing(composing) {
    this.#composing = composing;
    this.#textarea.classList.toggle('hl-composing', composing);
    this.#layer.classList.toggle('composing', composing);
    if (!composing) this.#refresh();
  }

  // Brings the overlay up to date at once: switched on or off as the text needs, and redrawn.
  #refresh() {
    const on = this.#shouldBeOn();
    if (on !== this.#on) {
      this.#switch(on);
    } else if (on) {
      this.redraw();
      this.realign();
    }
  }
}
