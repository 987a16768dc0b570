// Highlights a text again after an edit without going over all of it: from the first changed line
// on, until the highlighter's state before a line of the unchanged end is the state it had before
// that same line last time (a fence or a comment that opened or closed in the edit carries on
// until then). The lines' HTML is the same as a whole highlight would give.
import { HtmlWriter } from './editor-html.js';

export class IncrementalHighlighter {
  #createHighlighter;
  #lines = [];
  #html = [];
  // The highlighter's snapshot before each line.
  #states = [];

  // `createHighlighter(writer)` answers a line highlighter (see editor-html.js).
  constructor(createHighlighter) {
    this.#createHighlighter = createHighlighter;
  }

  // The HTML of every line of the text last given.
  get lines() {
    return this.#html;
  }

  // Forgets the text, so that the next update highlights all of it.
  clear() {
    this.#lines = [];
    this.#html = [];
    this.#states = [];
  }

  // Takes the new text. Answers which lines were highlighted anew: lines [first, end) of the new
  // text replace lines [first, oldEnd) of the old one; every other line kept its HTML.
  update(text) {
    const lines = text.split('\n');
    const old = this.#lines;
    const shorter = Math.min(lines.length, old.length);
    let first = 0;
    while (first < shorter && lines[first] === old[first]) first++;
    let same = 0;
    while (same < shorter - first && lines[lines.length - 1 - same] === old[old.length - 1 - same]) same++;
    const unchangedFrom = lines.length - same;
    const shift = lines.length - old.length;

    const writer = new HtmlWriter();
    const highlighter = this.#createHighlighter(writer);
    highlighter.restore(this.#states[first] ?? '');
    const states = [];
    let end = first;
    for (; end < lines.length; end++) {
      const state = highlighter.snapshot();
      if (end >= unchangedFrom && state === this.#states[end - shift]) break;
      states.push(state);
      if (end > first) writer.lineBreak();
      highlighter.write(lines[end]);
    }
    const html = end > first ? writer.lines() : [];
    const oldEnd = end - shift;
    this.#html = this.#html.slice(0, first).concat(html, this.#html.slice(oldEnd));
    this.#states = this.#states.slice(0, first).concat(states, this.#states.slice(oldEnd));
    this.#lines = lines;
    return { first, end, oldEnd };
  }
}
