// Renders each element it is given once: the ones near the view at once, the others while the
// main thread is idle. The end state is that of rendering all of them in one go, but a document
// with thousands of formulas stays responsive while they are typeset.

// A first set this small costs less to render in one pass than to schedule.
const ONE_PASS_LIMIT = 64;
// Leave the rest of an idle period to the browser.
const IDLE_RESERVE_MS = 2;

export class InViewFirst {
  // `renderBatch(elements)` may return a promise; the idle pass waits for it before going on.
  constructor(renderBatch) {
    this.renderBatch = renderBatch;
    this.pending = new Set();
    this.observer = null;
    this.stopped = false;
    this.idleQueued = false;
  }

  add(elements) {
    if (this.stopped || !elements.length) return;
    if (!this.observer && elements.length <= ONE_PASS_LIMIT) {
      this.renderBatch(elements);
      return;
    }
    this.observer ??= new IntersectionObserver((records) => this.renderNear(records), { rootMargin: '50% 0px' });
    for (const element of elements) {
      this.pending.add(element);
      this.observer.observe(element);
    }
    this.queueIdle();
  }

  cancel() {
    this.stopped = true;
    this.observer?.disconnect();
    this.pending.clear();
  }

  take(element) {
    this.pending.delete(element);
    this.observer.unobserve(element);
    return element.isConnected;
  }

  renderNear(records) {
    if (this.stopped) return;
    const near = records.filter((r) => r.isIntersecting && this.pending.has(r.target)).map((r) => r.target);
    const live = near.filter((element) => this.take(element));
    if (live.length) this.renderBatch(live);
  }

  queueIdle() {
    if (this.idleQueued) return;
    this.idleQueued = true;
    requestIdleCallback((deadline) => this.renderIdle(deadline));
  }

  async renderIdle(deadline) {
    this.idleQueued = false;
    while (!this.stopped && this.pending.size) {
      const [element] = this.pending;
      if (this.take(element)) await this.renderBatch([element]);
      if (deadline.timeRemaining() < IDLE_RESERVE_MS) break;
    }
    if (!this.stopped && this.pending.size) this.queueIdle();
  }
}
