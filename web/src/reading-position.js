import { apiRequest, postJson } from './api.js';
import { boxAt, previousBox } from './article-boxes.js';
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

// The id of the last heading above the reading line; null when there is none. A large document
// is looked at from the box at the line back towards the start: the boxes above it lie wholly
// above the line, so the last heading of the nearest one that has any is taken without laying it
// out, and the walk stops there rather than at the top of the document.
export function currentHeadingId() {
  const article = byId('article');
  const line = byId('main').getBoundingClientRect().top + READING_LINE_PX;
  const reading = boxAt(article, line) ?? article;
  let id = null;
  for (const heading of reading.querySelectorAll(HEADINGS)) {
    if (heading.getBoundingClientRect().top > line) break;
    id = heading.id || id;
  }
  for (let box = reading === article ? null : previousBox(reading); !id && box; box = previousBox(box)) {
    const headings = box.querySelectorAll(HEADINGS);
    for (let i = headings.length - 1; !id && i >= 0; i -= 1) id = headings[i].id || null;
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
