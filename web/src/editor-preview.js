// The split view's live preview. A keystroke changes one paragraph or two of the rendered HTML,
// so only the top-level elements whose HTML changed are parsed and replaced; the browser then
// lays out those elements, not the whole document, and the typing beside it does not stall.
import { articleBoxes } from './article-boxes.js';
import { HEADINGS } from './article-headings.js';
import { addCodeHeaders } from './code-blocks.js';
import { diagramStep } from './diagrams.js';
import { formulaStep } from './formulas.js';
import { topLevelPieces } from './html-chunks.js';
import { decorateImages } from './images.js';
import { showOutline, watchOutlineHeadings } from './outline.js';

// Every top-level element is a piece of its own.
const ONE_ELEMENT = 1;

function piecesOf(html) {
  return html === '' ? [] : [...topLevelPieces(html, ONE_ELEMENT)];
}

// Where each piece starts in the HTML the pieces make, and the HTML's length after the last.
function pieceStarts(pieces) {
  const starts = [0];
  for (const piece of pieces) starts.push(starts[starts.length - 1] + piece.length);
  return starts;
}

// How many characters `a` and `b` share at their start, and then at their end.
function sharedEnds(a, b) {
  const shorter = Math.min(a.length, b.length);
  let start = 0;
  while (start < shorter && a.charCodeAt(start) === b.charCodeAt(start)) start++;
  let end = 0;
  while (end < shorter - start && a.charCodeAt(a.length - 1 - end) === b.charCodeAt(b.length - 1 - end)) end++;
  return [start, end];
}

// The top-level elements `html` gives, made ready for the article as a whole render makes them.
function parsedElements(html) {
  const template = document.createElement('template');
  template.innerHTML = html;
  addCodeHeaders(template.content);
  decorateImages(template.content);
  return [...template.content.children];
}

// The article's top-level elements, those inside the boxes a large document is shown in too.
function topLevelElements(article) {
  const boxes = articleBoxes(article);
  return boxes.length ? boxes.flatMap((box) => [...box.children]) : [...article.children];
}

export class LivePreview {
  #article;
  #renderWhole;
  #documentHtml;
  // What the article shows, when it is known: the HTML of each top-level piece and the element
  // it made. White space between them is not kept; between blocks it shows nothing.
  #pieces = [];
  #starts = [0];
  #elements = [];
  #toc = '';
  // Counts whole renders; one is under way until the count it took is the one it finds.
  #renders = 0;
  #rendering = false;

  // `renderWhole(html, toc)` shows a document from scratch and settles once all of it is in;
  // `documentHtml()` answers what the document on show was rendered from (as opened or saved),
  // so that the first preview can patch that too.
  constructor(article, renderWhole, documentHtml) {
    this.#article = article;
    this.#renderWhole = renderWhole;
    this.#documentHtml = documentHtml;
  }

  async show(html, toc) {
    const shown = this.#documentHtml();
    if (!this.#holdsArticle() && !this.#rendering) this.#adopt(shown, null);
    if (this.#elements.length > 0 && this.#patch(html, toc)) return;
    this.#adopt('', null);
    const mine = ++this.#renders;
    this.#rendering = true;
    try {
      await this.#renderWhole(html, toc);
    } finally {
      if (mine === this.#renders) {
        this.#rendering = false;
        // A document shown meanwhile took the article over.
        if (this.#documentHtml() === shown) this.#adopt(html, toc);
      }
    }
  }

  // Whether the article still holds the elements this preview knows: anything else that renders
  // it (opening, saving, reloading) replaces them all.
  #holdsArticle() {
    const elements = this.#elements;
    return elements.length > 0 && this.#inArticle(elements[0]) && this.#inArticle(elements[elements.length - 1]);
  }

  #inArticle(element) {
    return element.isConnected && this.#article.contains(element);
  }

  // Takes what the article shows as rendered from `html`, when its elements match the pieces
  // one to one.
  #adopt(html, toc) {
    const pieces = piecesOf(html);
    const elements = topLevelElements(this.#article);
    const matches = pieces.length > 0 && pieces.length === elements.length;
    this.#keep(matches ? pieces : [], matches ? elements : []);
    this.#toc = JSON.stringify(toc);
  }

  #keep(pieces, elements) {
    this.#pieces = pieces;
    this.#starts = pieceStarts(pieces);
    this.#elements = elements;
  }

  // Replaces the elements between an unchanged start and an unchanged end. Answers false, having
  // changed nothing, where the article no longer holds what it should.
  #patch(html, toc) {
    const old = this.#pieces;
    const starts = this.#starts;
    const oldLength = starts[old.length];
    // Only the text between the characters both HTML texts share at their ends is cut anew: the
    // pieces wholly inside the shared start or end are the same pieces.
    const [sharedStart, sharedEnd] = sharedEnds(old.join(''), html);
    let same = 0;
    while (same < old.length && starts[same + 1] <= sharedStart) same++;
    let sameEnd = 0;
    while (sameEnd < old.length - same && starts[old.length - 1 - sameEnd] >= oldLength - sharedEnd) sameEnd++;
    const changed = piecesOf(html.slice(starts[same], html.length - (oldLength - starts[old.length - sameEnd])));
    const pieces = [...old.slice(0, same), ...changed, ...old.slice(old.length - sameEnd)];
    const elements = this.#elements;
    const removed = elements.slice(same, old.length - sameEnd);
    const before = elements[same - 1] ?? null;
    const after = elements[old.length - sameEnd] ?? null;
    // A diagram that failed to draw was swapped for its source.
    if (![before, ...removed, after].every((element) => element === null || this.#inArticle(element))) return false;
    const added = parsedElements(changed.join(''));
    if (added.length !== changed.length) return false;

    for (const element of removed) element.remove();
    if (after) after.before(...added);
    else if (before) before.after(...added);
    else this.#article.append(...added);
    this.#keep(pieces, [...elements.slice(0, same), ...added, ...elements.slice(old.length - sameEnd)]);
    for (const element of added) {
      formulaStep.addGroup(element);
      diagramStep.addGroup(element);
    }
    const tocText = JSON.stringify(toc);
    if (tocText !== this.#toc) {
      this.#toc = tocText;
      showOutline(toc);
    } else {
      watchOutlineHeadings(
        added.flatMap((element) => [...(element.matches(HEADINGS) ? [element] : []), ...element.querySelectorAll(HEADINGS)]),
      );
    }
    return true;
  }
}
