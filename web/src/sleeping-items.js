// The browser checks every element of `content-visibility: auto` on every frame of a scroll
// anywhere on the page, for whether it came near its view. A long outline holds thousands of
// such entries, and checking them was a good part of each frame while a large document scrolls.
// So only the entries near the list's view are left to those checks; the others sleep
// (`content-visibility: hidden`: skipped the same way, at the same remembered height) and are
// woken before the list's view reaches them.

const ASLEEP_CLASS = 'asleep';
// Entries kept awake on either side of the view: a few views of the list.
const AWAKE_MARGIN = 60;

// The index of the last of `elements` (in document order) whose top is at or above `y`, else 0.
export function lastStartingAbove(elements, y) {
  let found = 0;
  for (let after = elements.length; after - found > 1;) {
    const middle = (found + after) >> 1;
    if (elements[middle].getBoundingClientRect().top <= y) found = middle;
    else after = middle;
  }
  return found;
}

// The items of a list that `scroller` scrolls; all but the first few start asleep.
export class SleepingItems {
  #scroller;
  #items;
  #first = 0;
  #last;

  constructor(scroller, items) {
    this.#scroller = scroller;
    this.#items = items;
    this.#last = Math.min(items.length, 2 * AWAKE_MARGIN) - 1;
    for (const item of items.slice(this.#last + 1)) item.classList.add(ASLEEP_CLASS);
  }

  // Wakes the item holding `element`: the browser does not scroll to what sleeps.
  wake(element) {
    element.closest(`.${ASLEEP_CLASS}`)?.classList.remove(ASLEEP_CLASS);
  }

  // Wakes the items in and near the scroller's view and puts the ones that left it to sleep.
  // Called after anything that may move the view: a scroll (whose event comes before its frame
  // is drawn), a resize, an item folded or unfolded.
  settle() {
    if (!this.#scroller.clientHeight) return;
    const items = this.#items;
    const { top, bottom } = this.#scroller.getBoundingClientRect();
    const first = Math.max(0, lastStartingAbove(items, top) - AWAKE_MARGIN);
    const last = Math.min(items.length - 1, lastStartingAbove(items, bottom) + AWAKE_MARGIN);
    for (let i = this.#first; i <= this.#last; i++) {
      if (i < first || i > last) items[i].classList.add(ASLEEP_CLASS);
    }
    for (let i = first; i <= last; i++) {
      if (i < this.#first || i > this.#last) items[i].classList.remove(ASLEEP_CLASS);
    }
    this.#first = first;
    this.#last = last;
  }
}
