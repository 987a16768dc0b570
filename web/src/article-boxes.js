// A large document is shown in boxes of whole top-level blocks, and the boxes in groups. The
// browser lays out and paints a box only near the view, and keeps a guessed or remembered height
// for the others; with the groups, each frame of a scroll looks at a dozen groups and at the boxes
// of the one or two groups near the view, rather than at every box of the document.

import { BlockMargins } from './block-margins.js';
import { lastStartingAbove } from './sleeping-items.js';

const BOX_CLASS = 'article-piece';
const GROUP_CLASS = 'article-group';
// The group still being filled is laid out like any block, so that its height follows the boxes
// that arrive in it; a full one may be skipped whole.
const FILLING_CLASS = 'filling';
// About the square root of the box count of a 10 MB document, so that a frame looks at about as
// many groups as it looks at boxes inside them.
const BOXES_PER_GROUP = 64;
// The outer margins a box or a group takes over from the blocks at its edges.
const EDGE_TOP = '--edge-top';
const EDGE_BOTTOM = '--edge-bottom';

// The boxes of a large document in order, or none when the document is shown whole. Anything that
// has to visit a large document a box at a time (the reading position, the preview's blocks,
// searching) goes through here.
export function articleBoxes(article) {
  return groupsOf(article).flatMap((group) => [...group.children]);
}

const isGroup = (element) => Boolean(element?.classList.contains(GROUP_CLASS));

// Walked from the article's children: a selector would test each of the million elements of a
// large document.
const groupsOf = (article) => [...article.children].filter(isGroup);

// The box of a large document that `y` (a viewport coordinate) falls in: the last one whose top
// is at or above it, else the first; null when there are none. Found in a few looks at the
// groups and then at the boxes of one group, so that no group the browser skips is laid out.
export function boxAt(article, y) {
  const groups = groupsOf(article);
  if (!groups.length) return null;
  const { children } = groups[lastStartingAbove(groups, y)];
  return children[lastStartingAbove(children, y)] ?? null;
}

// The boxes next to `box` in the article, across the edges of groups; null at either end.
export function nextBox(box) {
  return box.nextElementSibling ?? firstBoxOf(box.parentElement.nextElementSibling);
}

export function previousBox(box) {
  return box.previousElementSibling ?? lastBoxOf(box.parentElement.previousElementSibling);
}

const firstBoxOf = (group) => (isGroup(group) ? group.firstElementChild : null);
const lastBoxOf = (group) => (isGroup(group) ? group.lastElementChild : null);

// How to scroll to something in the article: a glide through a large document would pass boxes
// whose height is only guessed, and land wherever they turned out to be; a jump lands on it.
export function scrollBehavior(article) {
  return article.classList.contains('large-document') ? 'instant' : 'smooth';
}

// Fills an article with boxes, a group at a time.
export class BoxGroups {
  #article;
  #margins;
  #group = null;
  #lastBox = null;
  #count = 0;
  #estimatedHeight = 0;

  constructor(article) {
    this.#article = article;
    this.#margins = new BlockMargins(article);
  }

  // Answers a new box holding `content`, which stands at `estimatedHeight` (0: not known) until
  // it is first laid out.
  add(content, estimatedHeight) {
    const box = document.createElement('div');
    box.className = BOX_CLASS;
    if (estimatedHeight) box.style.containIntrinsicBlockSize = `auto ${Math.round(estimatedHeight)}px`;
    box.append(content);
    // A box lays out on its own, so the margins at its edges are its own, where they collapse
    // with the next box's as the blocks' would have; a group's are those of its edge boxes.
    const { firstElementChild: first, lastElementChild: last } = box;
    if (first) box.style.setProperty(EDGE_TOP, `${this.#margins.of(first).top}em`);
    if (last) box.style.setProperty(EDGE_BOTTOM, `${this.#margins.of(last).bottom}em`);
    if (!this.#group || this.#count === BOXES_PER_GROUP) this.#open();
    if (this.#count === 0) this.#group.style.setProperty(EDGE_TOP, box.style.getPropertyValue(EDGE_TOP));
    this.#group.append(box);
    this.#lastBox = box;
    this.#count += 1;
    this.#estimatedHeight += estimatedHeight;
    return box;
  }

  // Lets the browser skip the last group too; nothing more comes.
  finish() {
    this.#close();
  }

  #open() {
    this.#close();
    this.#group = document.createElement('div');
    this.#group.className = `${GROUP_CLASS} ${FILLING_CLASS}`;
    this.#count = 0;
    this.#estimatedHeight = 0;
    this.#article.append(this.#group);
  }

  #close() {
    if (!this.#group) return;
    this.#group.style.setProperty(EDGE_BOTTOM, this.#lastBox.style.getPropertyValue(EDGE_BOTTOM));
    if (this.#estimatedHeight) this.#group.style.containIntrinsicBlockSize = `auto ${Math.round(this.#estimatedHeight)}px`;
    this.#group.classList.remove(FILLING_CLASS);
  }
}
