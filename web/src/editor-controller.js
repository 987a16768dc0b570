// The editor: one file's source in a plain text area, its live preview, and saving with
// conflict detection. The page decides what the callbacks show.
import { ApiError, apiRequest, postJson } from './api.js';
import { errorText } from './dom.js';
import { HighlightOverlay } from './editor-overlay.js';
import { insertText } from './field-menu.js';

const PREVIEW_DELAY_MS = 350;
// Longer texts get no live preview: rendering them on every pause would keep the service busy.
const PREVIEW_SIZE_LIMIT = 256 * 1024;

const TAB_TEXT = '  ';

export class EditorController {
  #textarea;
  #overlay;
  #callbacks;
  #loadedPath = null;
  #modifiedAt = 0;
  #dirty = false;
  #previewTimer = null;
  #previewSequence = 0;
  // Only the newest source request may fill the text area.
  #loadSequence = 0;

  // callbacks: onPreview(html, toc), onSaved(record), onConflict(), onError(message),
  // onDirtyChange(dirty).
  constructor(textarea, callbacks) {
    this.#textarea = textarea;
    this.#callbacks = callbacks;
    this.#overlay = new HighlightOverlay(textarea);
    textarea.addEventListener('input', (event) => this.#edited(event));
    textarea.addEventListener('keydown', (event) => this.#keyDown(event));
    textarea.addEventListener('compositionend', () => this.schedulePreview());
  }

  get loadedPath() {
    return this.#loadedPath;
  }

  get modifiedAt() {
    return this.#modifiedAt;
  }

  isDirty() {
    return this.#dirty;
  }

  async ensureLoaded(path) {
    if (this.#loadedPath === path) this.#overlay.applyLanguage(path);
    else await this.#load();
  }

  // Drops the edits: the text area takes the file as the service has it now.
  async reload() {
    await this.#load();
    this.schedulePreview();
  }

  // Empties the editor when its document is no longer shown.
  unload() {
    this.#loadSequence++;
    this.#textarea.readOnly = false;
    this.#fill({ source: '', path: null, modifiedAt: 0 });
  }

  // The service answers the source of its current document, which is the one just shown. Until
  // it comes the text area takes no typing, which the new text would otherwise replace.
  async #load() {
    const sequence = ++this.#loadSequence;
    this.#textarea.readOnly = true;
    let answer = null;
    try {
      answer = await apiRequest('/api/source');
    } catch {
      // The text area and the loaded path stay as they were.
    }
    if (sequence !== this.#loadSequence) return;
    this.#textarea.readOnly = false;
    if (answer) this.#fill(answer);
  }

  #fill({ source, path, modifiedAt }) {
    // A preview of the text that was here before must not land on the new one.
    clearTimeout(this.#previewTimer);
    this.#previewSequence++;
    const textarea = this.#textarea;
    // The same file read again keeps the caret and the scroll position where they were.
    const kept = path === this.#loadedPath && [textarea.selectionStart, textarea.selectionEnd, textarea.scrollTop];
    textarea.value = source;
    if (kept) {
      textarea.setSelectionRange(kept[0], kept[1]);
      textarea.scrollTop = kept[2];
    }
    this.#loadedPath = path;
    this.#modifiedAt = modifiedAt;
    this.#setDirty(false);
    this.#overlay.applyLanguage(path);
  }

  // Answers whether the text is now saved. On failure the text and the dirty flag stay.
  async save(force = false) {
    if (!this.#loadedPath || !this.#dirty) return true;
    const content = this.#textarea.value;
    let answer;
    try {
      answer = await postJson('/api/save', {
        path: this.#loadedPath,
        content,
        expectedModifiedAt: this.#modifiedAt,
        force,
      });
    } catch (error) {
      if (error instanceof ApiError && error.status === 409) this.#callbacks.onConflict();
      else this.#callbacks.onError(errorText(error));
      return false;
    }
    this.#modifiedAt = answer.modifiedAt;
    this.#loadedPath = answer.path;
    // What was typed while the save was on its way is not on disk yet.
    this.#setDirty(this.#textarea.value !== content);
    this.#callbacks.onSaved(answer);
    return true;
  }

  schedulePreview() {
    clearTimeout(this.#previewTimer);
    this.#previewTimer = setTimeout(() => this.#preview(), PREVIEW_DELAY_MS);
  }

  async #preview() {
    this.#previewTimer = null;
    const content = this.#textarea.value;
    if (!this.#loadedPath || content.length > PREVIEW_SIZE_LIMIT) return;
    const sequence = ++this.#previewSequence;
    try {
      const { html, toc } = await postJson('/api/preview', { content });
      if (sequence === this.#previewSequence) this.#callbacks.onPreview(html, toc);
    } catch {
      // The article keeps the last good preview.
    }
  }

  #setDirty(dirty) {
    if (dirty === this.#dirty) return;
    this.#dirty = dirty;
    this.#callbacks.onDirtyChange(dirty);
  }

  #edited(event) {
    this.#setDirty(true);
    // A composition previews once it is final.
    if (!event.isComposing) this.schedulePreview();
    this.#overlay.scheduleRedraw();
  }

  // Tab indents instead of leaving the editor; inserted as typing is, so Ctrl+Z takes it back.
  #keyDown(event) {
    if (event.key !== 'Tab' || event.isComposing) return;
    event.preventDefault();
    insertText(this.#textarea, TAB_TEXT);
  }
}
