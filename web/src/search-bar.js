// The in-document search bar: marks every find in the article and steps through them. A large
// article is searched a slice at a time (see search-scan.js); until the scan is done the count
// carries a "…" and Enter steps through the finds marked so far. The marks of the query before
// are taken out in slices too before the new one is looked for, so typing in a large document
// never waits for all of them at once; closing the bar takes them out at once.
import { scrollBehavior } from './article-boxes.js';
import { byId } from './dom.js';
import { page } from './page-state.js';
import { SearchScan, unmarkInSlices, viewStart } from './search-scan.js';
import { removeMarks } from './search-text.js';

const CURRENT_CLASS = 'sorvel-hit-current';
const PROGRESS_INTERVAL_MS = 250;

class SearchBar {
  // The scan of the current query, running or done, or null.
  #scan = null;
  // The current find (the list of its marks), or null.
  #current = null;
  // Marks of earlier queries not yet taken out, and whether a query waits for them to go.
  #stale = [];
  #waiting = false;
  // Counts the queries, so that one waiting for the stale marks knows when it was replaced.
  #queries = 0;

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
    this.#retire();
    this.#queries += 1;
    this.#waiting = false;
    removeMarks(this.#stale.splice(0));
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
    this.#retire();
    const query = byId('search-input').value;
    const ticket = ++this.#queries;
    this.#waiting = query !== '' && this.#stale.length > 0;
    this.#showCount();
    if (this.#stale.length === 0) {
      if (query !== '') this.#search(query);
      return;
    }
    unmarkInSlices(this.#stale).then(() => {
      if (ticket !== this.#queries) return;
      this.#waiting = false;
      if (query !== '') this.#search(query);
      else this.#showCount();
    });
  }

  #search(query) {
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

  // Stops the scan of the query shown; its marks are left to be taken out.
  #retire() {
    if (this.#scan) {
      this.#scan.cancel();
      for (const find of this.#scan.finds) this.#stale.push(...find);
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
    const busy = this.#scan ? !this.#scan.done : this.#waiting;
    byId('search-count').textContent = busy ? `${text}…` : text;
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
