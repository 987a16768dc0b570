import { openDocument, scrollToAnchor } from './document-view.js';
import { headingById } from './outline-view.js';

const WEB_ADDRESS = /^https?:/i;

function queryOf(href) {
  const mark = href.indexOf('?');
  return new URLSearchParams(mark < 0 ? '' : href.slice(mark + 1));
}

// The service writes a fragment percent-encoded ("#%E5%AE%89" for "#安"); an id that is
// itself written that way still wins.
function fragmentId(article, fragment) {
  if (headingById(article, fragment)) return fragment;
  try {
    return decodeURIComponent(fragment);
  } catch {
    return fragment;
  }
}

// Links the service rewrote to its own document and asset URLs open in the viewer; anchors
// scroll; web addresses leave the page (the desktop shell hands them to the system).
export function installArticleLinks(article) {
  article.addEventListener('click', (event) => {
    const link = event.target.closest('a');
    if (!link || !article.contains(link)) return;
    const href = link.getAttribute('href');
    if (href === null) return;
    if (href.startsWith('/api/document')) {
      event.preventDefault();
      const query = queryOf(href);
      openDocument(query.get('path') ?? undefined, query.get('anchor') ?? undefined);
    } else if (href.startsWith('/api/assets')) {
      event.preventDefault();
      const path = queryOf(href).get('path');
      if (path) openDocument(path);
    } else if (href.startsWith('#')) {
      event.preventDefault();
      scrollToAnchor(fragmentId(article, href.slice(1)));
    } else if (WEB_ADDRESS.test(href)) {
      link.target = '_blank';
      link.rel = 'noopener noreferrer';
    }
  });
}
