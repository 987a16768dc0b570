// In split view the editor and the preview scroll together, each to the same fraction of its
// own scroll range.
const SCROLL_LINK_PAUSE_MS = 100;

function scrollRange(element) {
  return element.scrollHeight - element.clientHeight;
}

// `isActive` says whether the panes are linked now (split view only).
export function installScrollLink(editor, article, isActive) {
  // A pane ignores its own scroll events until then: they come from being moved by the other.
  const ignoreUntil = new Map([
    [editor, 0],
    [article, 0],
  ]);
  const follow = (source, target) => {
    if (!isActive()) return;
    const now = performance.now();
    if (now < ignoreUntil.get(source)) return;
    const sourceRange = scrollRange(source);
    const targetRange = scrollRange(target);
    if (sourceRange <= 0 || targetRange <= 0) return;
    target.scrollTo({ top: (source.scrollTop / sourceRange) * targetRange, behavior: 'instant' });
    ignoreUntil.set(target, now + SCROLL_LINK_PAUSE_MS);
  };
  editor.addEventListener('scroll', () => follow(editor, article), { passive: true });
  article.addEventListener('scroll', () => follow(article, editor), { passive: true });
}
