// The file rows of a folder too long to build whole: only the rows near the view exist, between
// two spacers that hold the room of the rest, and they follow the scrolling.

// Rows built beyond each edge of the view, so that the arrow keys always find the next row.
const OVERSCAN_ROWS = 30;

export class FileRowWindow {
  // `files` are the folder's file nodes in order; `buildItem(node)` makes one list item.
  constructor(list, files, buildItem, rowHeight) {
    Object.assign(this, { list, files, buildItem, rowHeight });
    this.before = this.spacer();
    this.after = this.spacer();
    this.start = 0;
    this.end = 0;
    list.append(this.before, this.after);
    this.after.style.height = `${files.length * rowHeight}px`;
  }

  spacer() {
    const item = document.createElement('li');
    item.className = 'ft-spacer';
    item.setAttribute('aria-hidden', 'true');
    return item;
  }

  get isShown() {
    return this.before.isConnected && this.before.offsetParent !== null;
  }

  indexOf(path) {
    return this.files.findIndex((file) => file.path === path);
  }

  // Builds the rows that lie within `viewTop`..`viewBottom` (client coordinates), plus a margin.
  follow(viewTop, viewBottom) {
    if (!this.isShown) return;
    const firstTop = this.before.getBoundingClientRect().top;
    const first = Math.floor((viewTop - firstTop) / this.rowHeight) - OVERSCAN_ROWS;
    const last = Math.ceil((viewBottom - firstTop) / this.rowHeight) + OVERSCAN_ROWS;
    this.show(first, last);
  }

  // Makes sure the row at `index` is built (for a key press or a row looked up by path).
  include(index) {
    if (index >= this.start && index < this.end) return;
    this.show(index - OVERSCAN_ROWS, index + OVERSCAN_ROWS + 1);
  }

  build(from, to) {
    const rows = document.createDocumentFragment();
    for (let index = from; index < to; index += 1) rows.append(this.buildItem(this.files[index]));
    return rows;
  }

  // Rows that stay in the window are kept; only the edges change while scrolling.
  show(first, last) {
    const start = Math.max(0, Math.min(first, this.files.length));
    const end = Math.max(start, Math.min(last, this.files.length));
    if (start === this.start && end === this.end) return;
    const overlaps = start < this.end && end > this.start;
    const focused = this.list.contains(document.activeElement) ? document.activeElement.dataset?.path : undefined;
    if (!overlaps) {
      while (this.before.nextSibling !== this.after) this.before.nextSibling.remove();
      this.before.after(this.build(start, end));
    } else {
      for (let index = this.start; index < start; index += 1) this.before.nextSibling.remove();
      for (let index = end; index < this.end; index += 1) this.after.previousSibling.remove();
      if (start < this.start) this.before.after(this.build(start, this.start));
      if (end > this.end) this.after.before(this.build(this.end, end));
    }
    this.before.style.height = `${start * this.rowHeight}px`;
    this.after.style.height = `${(this.files.length - end) * this.rowHeight}px`;
    this.start = start;
    this.end = end;
    if (focused && !this.list.contains(document.activeElement)) {
      this.list.querySelector(`[data-path="${CSS.escape(focused)}"]`)?.focus({ preventScroll: true });
    }
  }
}
