import { apiRequest, postJson } from './api.js';
import { articleBoxes, boxAt } from './article-boxes.js';
import { HEADINGS } from './article-headings.js';
import { byId } from './dom.js';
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

// The id of the last heading above the reading line, walking down from the top; null when
// even the first heading is below it. A large document is walked a box at a time: boxes wholly
// above the line hold only headings above it, so their headings are taken without laying them out.
export function currentHeadingId() {
  const article = byId('article');
  const line = byId('main').getBoundingClientRect().top + READING_LINE_PX;
  const boxes = articleBoxes(article);
  const parts = boxes.length ? boxes : [article];
  const reading = boxes.length ? boxAt(article, line) : article;
  let id = null;
  for (const part of parts) {
    for (const heading of part.querySelectorAll(HEADINGS)) {
      if (!heading.id || (part === reading && heading.getBoundingClientRect().top > line)) return id;
      id = heading.id;
    }
    if (part === reading) break;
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
