// Renders each element it is given once: the ones near the view first, in short slices, the
// others while the main thread is idle. The end state is that of rendering all of them in one go, but a document
// with thousands of formulas stays responsive while they are typeset.

// A first set this small costs less to render in one pass than to schedule.
const ONE_PASS_LIMIT = 64;
// Leave the rest of an idle period to the browser.
const IDLE_RESERVE_MS = 2;
// Work is done in slices of about this long, so that a scroll through a box of many formulas
// keeps drawing its frames, and a scroll that starts during an idle period (which may last
// 50 ms) waits no longer than this.
const SLICE_MS = 12;

const CONTENT_VISIBILITY_EVENTS = typeof ContentVisibilityAutoStateChangeEvent === 'function';

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

// What is watched are units: an element, or a box standing for the elements `expand` finds in it.
export class InViewFirst {
  // `renderBatch(elements)` may return a promise; the idle pass waits for it before going on.
  constructor(renderBatch, expand = (unit) => [unit]) {
    this.renderBatch = renderBatch;
    this.expand = expand;
    this.pending = new Set();
    // Elements of a unit the idle pass has begun, rendered a few at a time.
    this.backlog = [];
    // Elements that came near the view, waiting for their slice.
    this.near = [];
    this.nearRunning = false;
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
    this.watch(units);
  }

  watch(units) {
    this.observer ??= new IntersectionObserver((records) => this.renderNear(records), { rootMargin: '50% 0px' });
    for (const unit of units) {
      this.pending.add(unit);
      this.observer.observe(unit);
    }
    this.queueIdle();
  }

  // A box of a large document that the browser renders only near the view: its elements are
  // rendered once the browser starts rendering it. The browser says so itself where it can,
  // which spares every frame of a scroll checking thousands of boxes for the purpose.
  addBox(box) {
    if (this.stopped) return;
    if (!CONTENT_VISIBILITY_EVENTS) {
      this.watch([box]);
      return;
    }
    this.pending.add(box);
    // A box already rendered when it is handed over (before its bundle came in) waits for the
    // idle pass, which goes from the top of the document, where such boxes are; asking the
    // browser instead would lay out the article for each box.
    box.addEventListener('contentvisibilityautostatechange', this.onBoxState);
    this.queueIdle();
  }

  onBoxState = (event) => {
    if (!event.skipped) this.boxRendered(event.currentTarget);
  };

  boxRendered(box) {
    if (this.stopped || !this.pending.has(box) || !this.take(box)) return;
    this.near.push(...this.expand(box));
    this.renderNearSlices();
  }

  cancel() {
    this.stopped = true;
    this.observer?.disconnect();
    this.pending.clear();
    this.backlog = [];
    this.near = [];
  }

  take(unit) {
    this.pending.delete(unit);
    this.observer?.unobserve(unit);
    unit.removeEventListener('contentvisibilityautostatechange', this.onBoxState);
    return unit.isConnected;
  }

  renderNear(records) {
    if (this.stopped) return;
    const near = records.filter((r) => r.isIntersecting && this.pending.has(r.target)).map((r) => r.target);
    for (const unit of near.filter((each) => this.take(each))) {
      const inner = this.expand(unit);
      if (inner.length === 1 && inner[0] === unit) {
        this.near.push(unit);
      } else {
        // A box near the view: now its own elements are watched, so only those in view are
        // rendered at once.
        for (const element of inner) {
          this.pending.add(element);
          this.observer.observe(element);
        }
      }
    }
    this.renderNearSlices();
  }

  async renderNearSlices() {
    if (this.nearRunning) return;
    this.nearRunning = true;
    let sliceStart = performance.now();
    while (!this.stopped && this.near.length) {
      if (performance.now() - sliceStart > SLICE_MS) {
        await nextTask();
        sliceStart = performance.now();
        continue;
      }
      const element = this.near.shift();
      if (element.isConnected) await this.renderBatch([element]);
    }
    this.nearRunning = false;
  }

  queueIdle() {
    if (this.idleQueued) return;
    this.idleQueued = true;
    requestIdleCallback((deadline) => this.renderIdle(deadline));
  }

  // The next element in document order that nothing has begun to render, or null.
  nextWaiting() {
    while (!this.backlog.length) {
      if (!this.pending.size) return null;
      const [unit] = this.pending;
      if (this.take(unit)) this.backlog = this.expand(unit);
    }
    return this.backlog.shift();
  }

  async renderIdle(deadline) {
    this.idleQueued = false;
    const sliceEnd = performance.now() + SLICE_MS;
    while (!this.stopped) {
      const element = this.nextWaiting();
      if (!element) break;
      if (element.isConnected) await this.renderBatch([element]);
      if (deadline.timeRemaining() < IDLE_RESERVE_MS || performance.now() > sliceEnd) break;
    }
    if (!this.stopped && (this.pending.size || this.backlog.length)) this.queueIdle();
  }

  // Renders everything still waiting, in slices, and settles when nothing is left or the
  // renderer was cancelled: what a copy of the whole document needs.
  async finish() {
    let sliceStart = performance.now();
    while (!this.stopped) {
      const element = this.near.shift() ?? this.nextWaiting();
      if (!element) {
        if (!this.nearRunning) return;
        await nextTask();
        continue;
      }
      if (element.isConnected) await this.renderBatch([element]);
      if (performance.now() - sliceStart > SLICE_MS) {
        await nextTask();
        sliceStart = performance.now();
      }
    }
  }
}
