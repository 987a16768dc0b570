// One search over the whole article that never holds up the page for long: the text is read and
// marked in slices of a few milliseconds, from the part in view to the end, then from the start
// up to the view, so that the finds the reader can see are marked first.
import { markRun, removeMarks, runStart, textRuns } from './search-text.js';

// A slice of about a frame; the browser renders between slices.
const SLICE_MS = 16;
// The view is probed at this many points down its height for text of the article.
const VIEW_PROBES = 12;
// Marks put back between two looks at the clock: a few milliseconds' worth.
const UNMARK_BATCH = 200;

// Lets input and painting in, without the delay a nested timer would add.
function yieldToPage() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });
}

// Takes the marks out of `marks` and puts their text back, a slice at a time, last ones first;
// whoever holds the list may empty it meanwhile. Resolves once it is empty.
export async function unmarkInSlices(marks) {
  while (marks.length) {
    const sliceEnd = performance.now() + SLICE_MS;
    while (marks.length && performance.now() < sliceEnd) removeMarks(marks.splice(-UNMARK_BATCH));
    if (marks.length) await yieldToPage();
  }
}

// The element that starts the run of text at the top of `viewport`, or the article itself when
// its start is in view or none of its text is.
export function viewStart(article, viewport) {
  const box = article.getBoundingClientRect();
  const view = viewport.getBoundingClientRect();
  const top = Math.max(view.top, box.top);
  const bottom = Math.min(view.bottom, box.bottom);
  if (box.top >= view.top || bottom <= top) return article;
  const x = box.left + Math.min(40, box.width / 2);
  const step = (bottom - top) / VIEW_PROBES;
  for (let y = top + 1; y < bottom; y += step) {
    // Floating bars may lie over the text; the first element of the article under them counts.
    const hit = document.elementsFromPoint(x, y).find((element) => element !== article && article.contains(element));
    if (!hit) continue;
    // Between two blocks the point hits what holds them, which may begin far above the view.
    let block = runStart(hit);
    for (let child = firstEndingBelow(block, y); child && runStart(child) === child; child = firstEndingBelow(block, y)) block = child;
    return block && article.contains(block) ? block : article;
  }
  return article;
}

function firstEndingBelow(element, y) {
  for (const child of element.children) if (child.getBoundingClientRect().bottom > y) return child;
  return null;
}

export class SearchScan {
  // Finds in document order: those before the starting point and those from it on.
  #before = [];
  #after = [];
  #cancelled = false;
  #done = false;

  constructor(root, query, from = root) {
    this.root = root;
    this.query = query;
    this.from = from;
  }

  get done() {
    return this.#done;
  }

  // All finds so far, in document order, each as the list of its marks.
  get finds() {
    return this.#before.length === 0 ? this.#after : this.#before.concat(this.#after);
  }

  // The first find from the starting point on that is not above `viewTop` (the starting block may
  // begin above the view), else the first from the starting point, else the first before it.
  firstFromView(viewTop) {
    const inView = this.#after.find((find) => find[0].getBoundingClientRect().top >= viewTop - 1);
    return inView ?? this.#after[0] ?? this.#before[0] ?? null;
  }

  cancel() {
    this.#cancelled = true;
  }

  // Marks the finds; the first slice runs before this returns. `onProgress` is called after
  // each slice and once at the end, unless the scan was cancelled.
  async run(onProgress) {
    const segments = [[textRuns(this.root, this.from), this.#after]];
    if (this.from !== this.root) segments.push([textRuns(this.root, this.root, this.from), this.#before]);
    let sliceEnd = performance.now() + SLICE_MS;
    for (const [runs, finds] of segments) {
      for (const nodes of runs) {
        markRun(nodes, this.query, finds);
        if (performance.now() < sliceEnd) continue;
        onProgress(this);
        await yieldToPage();
        if (this.#cancelled) return;
        sliceEnd = performance.now() + SLICE_MS;
      }
    }
    this.#done = true;
    onProgress(this);
  }
}
