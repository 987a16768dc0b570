// The highlighted copy of the editor's text, drawn under the transparent text area. The user
// types into a plain text field; this layer only paints, so nothing it does can touch the text,
// the caret or the browser's undo history.
import { highlightCode } from './editor-highlight-code.js';
import { highlightMarkdown } from './editor-highlight-markdown.js';
import { languageForPath } from './editor-languages.js';

// Longer texts show plain: redrawing them on every frame would make typing lag.
export const HIGHLIGHT_SIZE_LIMIT = 64 * 1024;

export function highlightText(text, language) {
  return language === 'markdown' ? highlightMarkdown(text) : highlightCode(text, language);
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

  get isOn() {
    return this.#on;
  }

  get language() {
    return this.#language;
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
    this.#code.innerHTML = highlightText(this.#textarea.value, this.#language);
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
