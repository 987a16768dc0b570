// Renders each of a set of elements once: the ones near the view at once, the others while the
// main thread is idle. The end state is that of rendering all of them in one go, but a document
// with thousands of formulas stays responsive while they are typeset.

// Below this many elements one pass costs less than the bookkeeping.
const ONE_PASS_LIMIT = 64;
// Leave the rest of an idle period to the browser.
const IDLE_RESERVE_MS = 2;

// `renderBatch(elements)` may return a promise; the idle pass waits for it before going on.
// Answers a handle whose `cancel()` stops all further rendering.
export function renderInViewFirst(elements, renderBatch) {
  if (elements.length <= ONE_PASS_LIMIT) {
    renderBatch(elements);
    return { cancel() {} };
  }
  const pending = new Set(elements);
  let stopped = false;
  const take = (element) => {
    pending.delete(element);
    observer.unobserve(element);
    return element.isConnected;
  };
  const observer = new IntersectionObserver((records) => {
    if (stopped) return;
    const near = records.filter((r) => r.isIntersecting && pending.has(r.target)).map((r) => r.target);
    const live = near.filter(take);
    if (live.length) renderBatch(live);
  }, { rootMargin: '50% 0px' });
  for (const element of pending) observer.observe(element);

  const idleStep = async (deadline) => {
    while (!stopped && pending.size) {
      const [element] = pending;
      if (take(element)) await renderBatch([element]);
      if (deadline.timeRemaining() < IDLE_RESERVE_MS) break;
    }
    if (stopped) return;
    if (pending.size) requestIdleCallback(idleStep);
    else observer.disconnect();
  };
  requestIdleCallback(idleStep);

  return {
    cancel() {
      stopped = true;
      observer.disconnect();
    },
  };
}
