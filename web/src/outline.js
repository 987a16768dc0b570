import { byId } from './dom.js';
import { OutlineView } from './outline-view.js';
import { page } from './page-state.js';

let view = null;

// The one outline of the page. In preview `main` scrolls, in split view the article does.
export function outlineView() {
  view ??= new OutlineView(byId('toc-nav'), byId('article'), [byId('main'), byId('article')]);
  return view;
}

function setOutlineVisible(visible) {
  byId('toc').hidden = !visible;
  byId('toc-resizer').hidden = !visible;
}

// Whether the sidebar shows is the setting's call each time a document is shown.
export function showOutline(entries) {
  const outline = outlineView();
  outline.rebuild(entries);
  setOutlineVisible(Boolean(page.settings.toc) && !outline.isEmpty);
}

export function watchOutlineHeadings(headings) {
  outlineView().watchHeadings(headings);
}

export function watchOutlineBoxes(boxes) {
  outlineView().watchBoxes(boxes);
}

export function hideOutline() {
  outlineView().rebuild([]);
  setOutlineVisible(false);
}

// Flips the sidebar for this document only; the setting stays as it is.
export function toggleOutline() {
  if (!page.doc || outlineView().isEmpty) return;
  setOutlineVisible(byId('toc').hidden);
}
