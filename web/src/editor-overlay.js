// The highlighted copy of the editor's text, drawn under the transparent text area. The user
// types into a plain text field; this layer only paints, so nothing it does can touch the text,
// the caret or the browser's undo history.
import { highlightCodeLines } from './editor-highlight-code.js';
import { highlightMarkdownLines } from './editor-highlight-markdown.js';
import { languageForPath } from './editor-languages.js';

// Longer texts show plain: redrawing them on every frame would make typing lag.
const HIGHLIGHT_SIZE_LIMIT = 64 * 1024;

// The copy is laid out in blocks of lines, and a redraw replaces only the blocks whose HTML
// changed. A block ends at an empty line once it has this many lines, so that a line added or
// removed above leaves the blocks below as they were...
const BLOCK_LINES = 32;
// ...or at this many lines in a text without empty lines.
const MAX_BLOCK_LINES = 128;

function highlightTextLines(text, language) {
  return language === 'markdown' ? highlightMarkdownLines(text) : highlightCodeLines(text, language);
}

// A block's HTML: its lines, each ended by the next or by the block's end. A last line left
// empty gets a line break element, which gives it a line's height and no text.
function blockHtml(lines) {
  const html = lines.join('\n');
  return lines[lines.length - 1] === '' ? `${html}<br>` : html;
}

function blocksOf(lines) {
  const blocks = [];
  let first = 0;
  for (let i = 0; i < lines.length; i++) {
    const count = i - first + 1;
    if ((count >= BLOCK_LINES && lines[i] === '') || count === MAX_BLOCK_LINES || i === lines.length - 1) {
      blocks.push(blockHtml(lines.slice(first, i + 1)));
      first = i + 1;
    }
  }
  return blocks;
}

export class HighlightOverlay {
  #textarea;
  #layer;
  #pre;
  #code;
  #language = null;
  #on = false;
  #scheduled = false;
  #composing = false;
  // The HTML each block of the copy holds now.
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
    this.#refresh();
  }

  // After an edit: the text may have crossed the size limit. A composition is left alone; its
  // end checks again.
  recheck() {
    if (!this.#composing && this.#shouldBeOn() !== this.#on) this.#switch(!this.#on);
  }

  scheduleRedraw() {
    if (!this.#on || this.#scheduled || this.#composing) return;
    this.#scheduled = true;
    requestAnimationFrame(() => {
      this.#scheduled = false;
      if (this.#on && !this.#composing) this.redraw();
    });
  }

  redraw() {
    const blocks = blocksOf(highlightTextLines(this.#textarea.value, this.#language));
    const old = this.#blocks;
    // Only the blocks between an unchanged start and an unchanged end are laid out again.
    let same = 0;
    while (same < old.length && same < blocks.length && old[same] === blocks[same]) same++;
    let sameEnd = 0;
    while (
      sameEnd < old.length - same &&
      sameEnd < blocks.length - same &&
      old[old.length - 1 - sameEnd] === blocks[blocks.length - 1 - sameEnd]
    ) {
      sameEnd++;
    }
    const elements = [...this.#code.children];
    const oldChanged = elements.slice(same, old.length - sameEnd);
    const newChanged = blocks.slice(same, blocks.length - sameEnd);
    const before = elements[old.length - sameEnd] ?? null;
    newChanged.forEach((html, index) => {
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
