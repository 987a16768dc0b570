// The in-document search bar: marks every find in the article and steps through them.
import { byId } from './dom.js';
import { page } from './page-state.js';
import { markMatches, removeMarks } from './search-text.js';

const CURRENT_CLASS = 'sorvel-hit-current';

class SearchBar {
  // Each find is the list of its marks.
  #finds = [];
  #current = -1;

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
    byId('article').focus({ preventScroll: true });
  }

  toggle() {
    if (this.isOpen) this.close();
    else this.open();
  }

  refresh() {
    this.#clear();
    const query = byId('search-input').value;
    if (query !== '') this.#finds = markMatches(byId('article'), query);
    if (this.#finds.length > 0) this.#select(0, false);
    this.#showCount();
  }

  next() {
    this.#followArticle();
    if (this.#finds.length === 0) return;
    this.#select((this.#current + 1) % this.#finds.length, true);
  }

  prev() {
    this.#followArticle();
    if (this.#finds.length === 0) return;
    this.#select((this.#current - 1 + this.#finds.length) % this.#finds.length, true);
  }

  // A reload or another document replaced the article under the marks: search it again.
  #followArticle() {
    if (this.#finds.length > 0 && !this.#finds[0][0].isConnected) this.refresh();
  }

  #clear() {
    removeMarks(byId('article'));
    this.#finds = [];
    this.#current = -1;
  }

  #select(index, scroll) {
    for (const mark of this.#finds[this.#current] ?? []) mark.classList.remove(CURRENT_CLASS);
    this.#current = index;
    const marks = this.#finds[index];
    for (const mark of marks) mark.classList.add(CURRENT_CLASS);
    if (scroll) marks[0].scrollIntoView({ block: 'center', behavior: 'smooth' });
    this.#showCount();
  }

  #showCount() {
    const count = this.#finds.length;
    byId('search-count').textContent = count === 0 ? '0/0' : `${this.#current + 1}/${count}`;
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
