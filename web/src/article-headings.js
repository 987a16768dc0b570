import { boxAt, nextBox, previousBox } from './article-boxes.js';

export const HEADINGS = 'h1, h2, h3, h4, h5, h6';

// The index of the first of `headings` (in document order) whose bottom edge is below `y`, found
// in a few looks; `headings.length` when there is none.
function firstEndingBelow(headings, y) {
  let low = 0;
  for (let high = headings.length; low < high;) {
    const middle = (low + high) >> 1;
    if (headings[middle].getBoundingClientRect().bottom > y) high = middle;
    else low = middle + 1;
  }
  return low;
}

function lastHeadingBefore(box) {
  for (let part = box && previousBox(box); part; part = previousBox(part)) {
    const headings = part.querySelectorAll(HEADINGS);
    if (headings.length) return headings[headings.length - 1];
  }
  return null;
}

// The heading the reader is at, read off the view as it is now, however it got there: the
// highest heading showing between `top` and `line` (viewport coordinates), else the last one
// above `top`; null before the first heading. A large document is looked at only in the boxes
// around `top`, which are the ones the browser has laid out.
export function headingInView(article, top, line) {
  const large = article.classList.contains('large-document');
  const start = large ? boxAt(article, top) : article;
  let above = null;
  for (let part = start; part; part = large ? nextBox(part) : null) {
    if (part !== start && part.getBoundingClientRect().top >= line) break;
    const headings = part.querySelectorAll(HEADINGS);
    const index = firstEndingBelow(headings, top);
    if (index < headings.length) {
      if (headings[index].getBoundingClientRect().top < line) return headings[index];
      return index > 0 ? headings[index - 1] : above ?? lastHeadingBefore(large ? start : null);
    }
    if (headings.length) above = headings[headings.length - 1];
  }
  return above ?? lastHeadingBefore(large ? start : null);
}
