// Renders each element it is given once: the ones near the view at once, the others while the
// main thread is idle. The end state is that of rendering all of them in one go, but a document
// with thousands of formulas stays responsive while they are typeset.

// A first set this small costs less to render in one pass than to schedule.
const ONE_PASS_LIMIT = 64;
// Leave the rest of an idle period to the browser.
const IDLE_RESERVE_MS = 2;

// What is watched are units: an element, or a box standing for the elements `expand` finds in it.
export class InViewFirst {
  // `renderBatch(elements)` may return a promise; the idle pass waits for it before going on.
  constructor(renderBatch, expand = (unit) => [unit]) {
    this.renderBatch = renderBatch;
    this.expand = expand;
    this.pending = new Set();
    // Elements of a unit the idle pass has begun, rendered a few at a time.
    this.backlog = [];
    this.observer = null;
    this.stopped = false;
    this.idleQueued = false;
  }

  add(units) {
    if (this.stopped || !units.length) return;
    if (!this.observer && units.length <= ONE_PASS_LIMIT) {
      this.renderBatch(units.flatMap(this.expand));
      return;
    }
    this.observer ??= new IntersectionObserver((records) => this.renderNear(records), { rootMargin: '50% 0px' });
    for (const unit of units) {
      this.pending.add(unit);
      this.observer.observe(unit);
    }
    this.queueIdle();
  }

  cancel() {
    this.stopped = true;
    this.observer?.disconnect();
    this.pending.clear();
    this.backlog = [];
  }

  take(element) {
    this.pending.delete(element);
    this.observer.unobserve(element);
    return element.isConnected;
  }

  renderNear(records) {
    if (this.stopped) return;
    const near = records.filter((r) => r.isIntersecting && this.pending.has(r.target)).map((r) => r.target);
    const elements = [];
    for (const unit of near.filter((each) => this.take(each))) {
      const inner = this.expand(unit);
      if (inner.length === 1 && inner[0] === unit) {
        elements.push(unit);
      } else {
        // A box near the view: now its own elements are watched, so only those in view are
        // rendered at once.
        for (const element of inner) {
          this.pending.add(element);
          this.observer.observe(element);
        }
      }
    }
    if (elements.length) this.renderBatch(elements);
  }

  queueIdle() {
    if (this.idleQueued) return;
    this.idleQueued = true;
    requestIdleCallback((deadline) => this.renderIdle(deadline));
  }

  async renderIdle(deadline) {
    this.idleQueued = false;
    while (!this.stopped) {
      if (!this.backlog.length) {
        if (!this.pending.size) break;
        const [unit] = this.pending;
        if (this.take(unit)) this.backlog = this.expand(unit);
        continue;
      }
      const element = this.backlog.shift();
      if (element.isConnected) await this.renderBatch([element]);
      if (deadline.timeRemaining() < IDLE_RESERVE_MS) break;
    }
    if (!this.stopped && (this.pending.size || this.backlog.length)) this.queueIdle();
  }
}
