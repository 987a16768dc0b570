import { apiRequest, postJson } from './api.js';
import { articleBoxes } from './article-boxes.js';
import { byId } from './dom.js';
import { HEADINGS } from './outline-view.js';
import { page } from './page-state.js';
import { offsetForRatio, scrollRatio } from './scroll-ratio.js';

const RECORD_DELAY_MS = 600;
// A heading this far below the top of the view counts as already reached.
const READING_LINE_PX = 80;

export function currentScrollRatio() {
  const main = byId('main');
  return scrollRatio(main.scrollTop, main.scrollHeight, main.clientHeight);
}

// A jump, not a glide: the reader expects to be back where they were.
export function restoreScrollRatio(ratio) {
  const main = byId('main');
  main.scrollTo({ top: offsetForRatio(ratio, main.scrollHeight, main.clientHeight), behavior: 'instant' });
}

export function scrollToTop() {
  byId('main').scrollTo({ top: 0, behavior: 'instant' });
}

// The pieces of the article to look for headings in: a large document's boxes (which may not
// be laid out), else the article itself.
function articleParts() {
  const article = byId('article');
  const boxes = articleBoxes(article);
  return boxes.length ? boxes : [article];
}

// The id of the last heading above the reading line, walking down from the top; null when
// even the first heading is below it. Boxes wholly above the line hold only headings above it,
// so their headings are taken without laying them out.
export function currentHeadingId() {
  const line = byId('main').getBoundingClientRect().top + READING_LINE_PX;
  const parts = articleParts();
  // The last part starting above the line, found in a few looks: looking at a part in a skipped
  // group makes the browser lay out that group's boxes.
  let reading = 0;
  for (let after = parts.length; after - reading > 1;) {
    const middle = (reading + after) >> 1;
    if (parts[middle].getBoundingClientRect().top <= line) reading = middle;
    else after = middle;
  }
  let id = null;
  for (const [index, part] of parts.entries()) {
    if (index > reading) break;
    for (const heading of part.querySelectorAll(HEADINGS)) {
      if (!heading.id || (index === reading && heading.getBoundingClientRect().top > line)) return id;
      id = heading.id;
    }
  }
  return id;
}

export function positionUrl(path) {
  return `/api/history?path=${encodeURIComponent(path)}`;
}

// Answers the stored position of a file, or null when there is none or it cannot be read.
export async function storedPosition(path) {
  try {
    const history = await apiRequest(positionUrl(path));
    return history.position ?? null;
  } catch {
    return null;
  }
}

// Each scroll burst ends in one POST, 600 ms after it stops.
export function installPositionRecorder() {
  let timer = null;
  byId('main').addEventListener('scroll', () => {
    if (!page.settings.rememberPosition || !page.doc) return;
    clearTimeout(timer);
    timer = setTimeout(() => {
      if (!page.doc) return;
      const position = { path: page.doc.path, anchor: currentHeadingId(), scrollRatio: currentScrollRatio() };
      postJson('/api/position', position).catch(() => {});
    }, RECORD_DELAY_MS);
  }, { passive: true });
}
