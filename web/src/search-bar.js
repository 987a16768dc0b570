// The in-document search bar: marks every find in the article and steps through them. A large
// article is searched a slice at a time (see search-scan.js); until the scan is done the count
// carries a "…" and Enter steps through the finds marked so far.
import { scrollBehavior } from './article-boxes.js';
import { byId } from './dom.js';
import { page } from './page-state.js';
import { SearchScan, viewStart } from './search-scan.js';
import { removeMarks } from './search-text.js';

const CURRENT_CLASS = 'sorvel-hit-current';
const PROGRESS_INTERVAL_MS = 250;

class SearchBar {
  // The scan of the current query, running or done, or null.
  #scan = null;
  // The current find (the list of its marks), or null.
  #current = null;

  get isOpen() {
    return !byId('searchbar').hidden;
  }

  open() {
    byId('searchbar').hidden = false;
    const input = byId('search-input');
    input.focus();
    input.select();
  }

  close() {
    byId('searchbar').hidden = true;
    this.#clear();
    byId('search-input').value = '';
    this.#showCount();
    // Focusing brings the styles of the whole article up to date at once, which after many marks
    // came and went is a long pause; the next frame does that work in its stride.
    requestAnimationFrame(() => setTimeout(() => {
      if (!this.isOpen) byId('article').focus({ preventScroll: true });
    }));
  }

  toggle() {
    if (this.isOpen) this.close();
    else this.open();
  }

  refresh() {
    this.#clear();
    const query = byId('search-input').value;
    this.#showCount();
    if (query === '') return;
    const article = byId('article');
    const scan = new SearchScan(article, query, viewStart(article, byId('main')));
    this.#scan = scan;
    let shownAt = 0;
    scan.run(() => {
      if (scan !== this.#scan) return;
      if (!this.#current) {
        const first = scan.firstFromView(byId('main').getBoundingClientRect().top);
        if (first) this.#select(first, false);
      }
      // The count changing on every slice would repaint the bar on every frame.
      if (scan.done || performance.now() - shownAt > PROGRESS_INTERVAL_MS) {
        shownAt = performance.now();
        this.#showCount();
      }
    });
  }

  next() {
    this.#step(1);
  }

  prev() {
    this.#step(-1);
  }

  #step(direction) {
    this.#followArticle();
    const finds = this.#scan?.finds ?? [];
    if (finds.length === 0) return;
    const index = finds.indexOf(this.#current);
    this.#select(finds[(index + direction + finds.length) % finds.length], true);
  }

  // A reload or another document replaced the article under the marks: search it again.
  #followArticle() {
    if (this.#current && !this.#current[0].isConnected) this.refresh();
  }

  #clear() {
    if (this.#scan) {
      this.#scan.cancel();
      removeMarks(this.#scan.finds.flat());
    }
    this.#scan = null;
    this.#current = null;
  }

  #select(find, scroll) {
    for (const mark of this.#current ?? []) mark.classList.remove(CURRENT_CLASS);
    this.#current = find;
    for (const mark of find) mark.classList.add(CURRENT_CLASS);
    if (scroll) find[0].scrollIntoView({ block: 'center', behavior: scrollBehavior(byId('article')) });
    this.#showCount();
  }

  #showCount() {
    const finds = this.#scan?.finds ?? [];
    const text = finds.length === 0 ? '0/0' : `${finds.indexOf(this.#current) + 1}/${finds.length}`;
    byId('search-count').textContent = this.#scan && !this.#scan.done ? `${text}…` : text;
  }
}

export const searchBar = new SearchBar();

// mod+F has nothing to search on the welcome screen.
export function toggleSearchForDocument() {
  if (page.doc) searchBar.toggle();
}

export function installSearchBar() {
  const input = byId('search-input');
  input.addEventListener('input', () => searchBar.refresh());
  input.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || event.isComposing) return;
    event.preventDefault();
    if (event.shiftKey) searchBar.prev();
    else searchBar.next();
  });
  byId('search-prev').addEventListener('click', () => searchBar.prev());
  byId('search-next').addEventListener('click', () => searchBar.next());
  byId('search-close').addEventListener('click', () => searchBar.close());
  byId('btn-search').addEventListener('click', () => searchBar.toggle());
}
