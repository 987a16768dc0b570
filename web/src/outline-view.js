import { articleBoxes, scrollBehavior } from './article-boxes.js';
import { HEADINGS, headingInView } from './article-headings.js';
import { ancestorIds, buildOutlineTree } from './outline-tree.js';
import { SleepingItems } from './sleeping-items.js';

// After a click on an entry, scrolling is the page's own for this long and does not end the
// reader's choice.
const PROGRAMMATIC_SCROLL_MS = 1000;
// Beyond this many entries the sidebar lays out only the entries near its visible part.
const LONG_OUTLINE_ENTRIES = 300;
// How long after a scroll stops the heading being read is read off the view. Not sooner: while
// a large document scrolls fast, each look would lay out the boxes the frame has just left.
const FOLLOW_VIEW_MS = 100;
const CONTENT_VISIBILITY_EVENTS = typeof ContentVisibilityAutoStateChangeEvent === 'function';

export function headingById(article, id) {
  return article.querySelector(`[id="${CSS.escape(id)}"]`);
}

export function scrollHeadingToTop(article, heading) {
  heading.scrollIntoView({ behavior: scrollBehavior(article), block: 'start' });
}

// The outline in `nav`: a tree of the document's headings that follows the one being read.
export class OutlineView {
  constructor(nav, article, scrollers) {
    this.nav = nav;
    this.article = article;
    this.scrollers = scrollers;
    this.nodes = new Map();
    this.links = [];
    // Links by the id they lead to, so following the reader touches two links, not thousands.
    this.linksById = new Map();
    this.activeLinks = [];
    this.items = new Map();
    this.collapsed = new Set();
    this.manualId = null;
    this.programmaticUntil = 0;
    this.observer = null;
    this.boxObserver = null;
    // The boxes whose headings are watched now. Every box says it is skipped when it comes in;
    // only these have headings to stop watching.
    this.watchedBoxes = new Set();
    this.activeId = null;
    this.followTimer = null;
    // The sidebar scrolls the outline; a long outline's entries near its view are awake.
    this.sidebar = nav.parentElement;
    this.sleepingItems = null;
    nav.addEventListener('click', (event) => this.onClick(event));
    this.sidebar.addEventListener('scroll', () => this.sleepingItems?.settle(), { passive: true });
    new ResizeObserver(() => this.sleepingItems?.settle()).observe(this.sidebar);
    for (const scroller of scrollers) {
      scroller.addEventListener('scroll', () => this.onScroll(scroller), { passive: true });
    }
  }

  get isEmpty() {
    return this.links.length === 0;
  }

  rebuild(entries) {
    this.observer?.disconnect();
    this.observer = null;
    this.boxObserver?.disconnect();
    this.boxObserver = null;
    this.watchedBoxes.clear();
    this.nav.replaceChildren();
    this.nodes.clear();
    this.links = [];
    this.linksById.clear();
    this.activeLinks = [];
    this.activeId = null;
    this.items.clear();
    this.collapsed.clear();
    this.manualId = null;
    const roots = buildOutlineTree(entries);
    const long = entries.length > LONG_OUTLINE_ENTRIES;
    this.nav.classList.toggle('long-outline', long);
    this.sleepingItems = null;
    if (!roots.length) return;
    const list = this.list(roots);
    if (long) this.sleepingItems = new SleepingItems(this.sidebar, [...list.children]);
    this.nav.append(list);
    this.observer = new IntersectionObserver((records) => this.onIntersect(records), {
      rootMargin: '0px 0px -75% 0px',
      threshold: 0,
    });
    if (this.article.classList.contains('large-document')) this.watchBoxes(articleBoxes(this.article));
    else this.watchHeadings(this.article.querySelectorAll(HEADINGS));
  }

  watchHeadings(headings) {
    for (const heading of headings) this.observer.observe(heading);
  }

  // A large document's headings are watched only while the browser renders their box, so that
  // each frame of a scroll checks a few dozen headings rather than thousands. The browser says
  // when a box starts or stops being rendered; without that event, an observer of the boxes does.
  watchBoxes(boxes) {
    if (!this.observer) return;
    if (CONTENT_VISIBILITY_EVENTS) {
      for (const box of boxes) box.addEventListener('contentvisibilityautostatechange', this.onBoxState);
      return;
    }
    this.boxObserver ??= new IntersectionObserver((records) => {
      for (const { target, isIntersecting } of records) this.followBox(target, isIntersecting);
    });
    for (const box of boxes) this.boxObserver.observe(box);
  }

  onBoxState = (event) => this.followBox(event.currentTarget, !event.skipped);

  followBox(box, rendered) {
    if (!this.observer || !box.isConnected || rendered === this.watchedBoxes.has(box)) return;
    const headings = box.querySelectorAll(HEADINGS);
    if (rendered) {
      this.watchedBoxes.add(box);
      this.watchHeadings(headings);
    } else {
      this.watchedBoxes.delete(box);
      for (const heading of headings) this.observer.unobserve(heading);
    }
  }

  list(nodes) {
    const list = document.createElement('ul');
    for (const node of nodes) list.append(this.item(node));
    return list;
  }

  item(node) {
    const { id, level, text } = node.entry;
    const item = document.createElement('li');
    item.dataset.level = String(level);
    if (node.children.length) {
      item.className = 'has-children';
      const toggle = document.createElement('button');
      toggle.type = 'button';
      toggle.className = 'toc-toggle';
      toggle.title = '展开 / 折叠';
      toggle.setAttribute('aria-label', '展开 / 折叠');
      toggle.textContent = '▾';
      item.append(toggle);
    } else {
      item.className = 'leaf';
    }
    const link = document.createElement('a');
    link.href = `#${id}`;
    link.textContent = text;
    link.title = text;
    link.dataset.level = String(level);
    item.append(link);
    if (node.children.length) item.append(this.list(node.children));
    this.nodes.set(id, node);
    this.items.set(id, item);
    this.links.push(link);
    if (this.linksById.has(id)) this.linksById.get(id).push(link);
    else this.linksById.set(id, [link]);
    return item;
  }

  onClick(event) {
    const toggle = event.target.closest('.toc-toggle');
    if (toggle) {
      event.preventDefault();
      this.toggle(this.idOfItem(toggle.parentElement));
      return;
    }
    const link = event.target.closest('a');
    if (!link || !this.nav.contains(link)) return;
    event.preventDefault();
    const id = link.getAttribute('href').slice(1);
    this.manualId = id;
    this.setActive(id);
    this.programmaticUntil = performance.now() + PROGRAMMATIC_SCROLL_MS;
    const heading = headingById(this.article, id);
    if (heading) scrollHeadingToTop(this.article, heading);
  }

  idOfItem(item) {
    return item.querySelector(':scope > a').getAttribute('href').slice(1);
  }

  onScroll(scroller) {
    if (this.manualId !== null && performance.now() > this.programmaticUntil) this.manualId = null;
    clearTimeout(this.followTimer);
    this.followTimer = setTimeout(() => this.followView(scroller), FOLLOW_VIEW_MS);
  }

  // The observer sees a heading arrive in the top quarter of the view; a jump (a drag of the
  // scroll bar, a large document's boxes passed in one frame) can pass any number of headings
  // and leave none there, so once a scroll stops the heading is also read off the view.
  followView(scroller) {
    if (this.manualId !== null || !this.observer) return;
    const top = scroller.getBoundingClientRect().top;
    const heading = headingInView(this.article, top, Math.max(top, window.innerHeight / 4));
    if (heading?.id && heading.id !== this.activeId) this.setActive(heading.id);
  }

  // Of the headings now in the top quarter of the view, the highest one is being read.
  onIntersect(records) {
    if (this.manualId !== null) return;
    let best = null;
    for (const record of records) {
      if (!record.isIntersecting || !record.target.id) continue;
      if (!best || record.boundingClientRect.top < best.boundingClientRect.top) best = record;
    }
    if (best) this.setActive(best.target.id);
  }

  setActive(id) {
    const node = this.nodes.get(id);
    if (node) {
      for (const ancestor of ancestorIds(node)) {
        if (this.collapsed.delete(ancestor)) this.items.get(ancestor).classList.remove('collapsed');
      }
    }
    for (const link of this.activeLinks) link.classList.remove('active');
    this.activeId = id;
    this.activeLinks = this.linksById.get(id) ?? [];
    for (const link of this.activeLinks) link.classList.add('active');
    // Brought into the sidebar's view with the next frame's layout, rather than forcing one now.
    const shown = this.activeLinks.at(-1);
    if (shown) {
      requestAnimationFrame(() => {
        if (this.activeLinks.at(-1) !== shown) return;
        this.sleepingItems?.wake(shown);
        shown.scrollIntoView({ block: 'nearest' });
        this.sleepingItems?.settle();
      });
    }
  }

  toggle(id) {
    const item = this.items.get(id);
    if (!item) return;
    const collapse = !this.collapsed.has(id);
    if (collapse) this.collapsed.add(id);
    else this.collapsed.delete(id);
    item.classList.toggle('collapsed', collapse);
    this.sleepingItems?.settle();
  }
}
