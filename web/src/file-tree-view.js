// The folder tree in the sidebar. Only expanded folders have their rows built, and in a folder
// with thousands of files only the file rows near the view exist, so a huge folder costs no
// more than what is on screen.
import { fileIconKind, filterTree } from './file-tree-rules.js';
import { FileRowWindow } from './file-tree-window.js';

// Folders with more files than this build only the file rows near the view.
const WINDOWED_FILES = 300;

const FILTER_TITLES = {
  md: '显示设置（当前：仅 Markdown 文件）',
  all: '显示设置（当前：全部文件）',
};
const EMPTY_TEXTS = { md: '没有 Markdown 文件', all: '空文件夹' };

const ROW_SELECTOR = '.ft-dir, .ft-file';

function span(className) {
  const element = document.createElement('span');
  element.className = className;
  return element;
}

// A list item with an empty row of that class holding those parts, then the name.
function rowPattern(rowClass, ...parts) {
  const item = document.createElement('li');
  const row = document.createElement('div');
  row.className = rowClass;
  row.tabIndex = -1;
  row.setAttribute('role', 'button');
  row.append(...parts.map(span), span('ft-name'));
  item.append(row);
  return item;
}

// Rows are copies of these, which is cheaper than building each element anew.
let rowPatterns = null;

function patterns() {
  rowPatterns ??= { dir: rowPattern('ft-dir', 'ft-arrow', 'ft-icon ft-folder'), file: rowPattern('ft-file', 'ft-icon') };
  return rowPatterns;
}

function isShownRow(row) {
  return !row.closest('li.collapsed > ul');
}

export class FileTreeView {
  // `parts`: the body, the title, the gear and the display menu; `onOpenFile(path)` runs for a
  // file row picked with the pointer or the keys.
  constructor({ body, title, gear, menu, scroller, onOpenFile }) {
    Object.assign(this, { body, title, gear, menu, scroller, onOpenFile });
    this.root = null;
    this.shown = null;
    this.filter = 'md';
    this.activePath = null;
    this.expanded = new Set();
    this.clipboard = null;
    // Folder nodes of the shown tree by path (made when first asked for: the first paint of a
    // folder does not wait for a walk of all of it), and the row windows of the huge folders.
    this.folderIndex = null;
    this.windows = new Map();
    this.followPending = false;
    scroller.addEventListener('scroll', () => this.scheduleFollow(), { passive: true });
    window.addEventListener('resize', () => this.scheduleFollow());
    body.addEventListener('click', (event) => this.onClick(event));
    body.addEventListener('focusin', (event) => this.moveTabStop(event.target.closest(ROW_SELECTOR)));
  }

  get hasTree() {
    return this.root !== null;
  }

  get rootPath() {
    return this.root?.path ?? null;
  }

  show(tree, filter) {
    this.root = tree;
    this.title.textContent = tree.name;
    this.title.title = tree.path;
    this.setFilter(filter);
  }

  setFilter(filter) {
    this.filter = filter === 'all' ? 'all' : 'md';
    for (const item of this.menu.querySelectorAll('[data-filter]')) {
      item.classList.toggle('checked', item.dataset.filter === this.filter);
      item.setAttribute('aria-checked', String(item.dataset.filter === this.filter));
    }
    this.gear.title = FILTER_TITLES[this.filter];
    this.render();
  }

  setActive(path) {
    for (const row of this.body.querySelectorAll('.ft-file.active')) row.classList.remove('active');
    this.activePath = path ?? null;
    // A row not built yet is marked when it is.
    if (this.activePath) this.builtRow(this.activePath)?.classList.add('active');
  }

  setClipboard(clipboard) {
    this.clipboard = clipboard;
    this.render();
  }

  // Nothing here reads the layout before the rows are back in place: the sidebar keeps its
  // scroll position through the rebuild, and the first tree of a folder is drawn by one layout.
  render() {
    const focusedPath = this.body.contains(document.activeElement) ? document.activeElement.dataset?.path : undefined;
    this.body.replaceChildren();
    this.shown = null;
    this.folderIndex = null;
    this.windows.clear();
    if (!this.root) return;
    this.shown = filterTree(this.root, this.filter);
    if (this.shown.children.length === 0) {
      const empty = document.createElement('p');
      empty.className = 'ft-empty';
      empty.textContent = EMPTY_TEXTS[this.filter];
      this.body.append(empty);
      return;
    }
    this.body.append(this.buildList(this.shown));
    this.followView();
    const focusRow = this.builtRow(focusedPath);
    if (focusRow) focusRow.focus({ preventScroll: true });
    this.moveTabStop(focusRow ?? this.builtRow(this.activePath) ?? this.body.querySelector(ROW_SELECTOR));
  }

  get folders() {
    if (!this.folderIndex) {
      this.folderIndex = new Map();
      if (this.shown) this.indexFolders(this.shown);
    }
    return this.folderIndex;
  }

  indexFolders(folder) {
    this.folderIndex.set(folder.path, folder);
    for (const child of folder.children) if (child.type === 'dir') this.indexFolders(child);
  }

  // The list of a folder's children; a huge folder's files go into a window of rows.
  buildList(folder) {
    const list = document.createElement('ul');
    list.dataset.folder = folder.path;
    const files = folder.children.filter((child) => child.type !== 'dir');
    const windowed = files.length > WINDOWED_FILES;
    const items = document.createDocumentFragment();
    for (const child of folder.children) if (!windowed || child.type === 'dir') items.append(this.buildItem(child));
    list.append(items);
    if (windowed) this.windows.set(list, new FileRowWindow(list, files, (node) => this.buildItem(node), this.rowHeight()));
    return list;
  }

  rowHeight() {
    return parseFloat(getComputedStyle(this.body).getPropertyValue('--ft-row-h')) || 26;
  }

  scheduleFollow() {
    if (this.followPending) return;
    this.followPending = true;
    requestAnimationFrame(() => {
      this.followPending = false;
      this.followView();
    });
  }

  // Each huge folder builds the rows the sidebar now shows.
  followView() {
    if (this.windows.size === 0) return;
    const { top, bottom } = this.scroller.getBoundingClientRect();
    for (const [list, rows] of this.windows) {
      if (list.isConnected) rows.follow(top, bottom);
      else this.windows.delete(list);
    }
  }

  buildItem(node) {
    const isDir = node.type === 'dir';
    const item = patterns()[isDir ? 'dir' : 'file'].cloneNode(true);
    const row = item.firstChild;
    row.dataset.path = node.path;
    row.title = node.name;
    row.lastChild.textContent = node.name;
    if (this.clipboard?.mode === 'cut' && this.clipboard.path === node.path) row.classList.add('ft-cut');
    if (isDir) {
      const open = this.expanded.has(node.path);
      row.setAttribute('aria-expanded', String(open));
      if (open) {
        row.children[1].classList.add('open');
        item.append(this.buildList(node));
      } else {
        item.classList.add('collapsed');
      }
    } else {
      row.firstChild.classList.add(fileIconKind(node));
      if (!node.isMarkdown) row.classList.add('non-md');
      if (node.path === this.activePath) row.classList.add('active');
    }
    return item;
  }

  builtRow(path) {
    return path ? this.body.querySelector(`[data-path="${CSS.escape(path)}"]`) : null;
  }

  // The row of a path, built when it lies in a huge folder away from the view.
  rowFor(path) {
    const row = this.builtRow(path);
    if (row || !path) return row;
    for (const rows of this.windows.values()) {
      const index = rows.indexOf(path);
      if (index >= 0) {
        rows.include(index);
        return this.builtRow(path);
      }
    }
    return null;
  }

  isFolder(path) {
    return this.folders.has(path);
  }

  // Opens or closes a folder row; answers its child list when open.
  setExpanded(row, open) {
    const item = row.parentElement;
    const path = row.dataset.path;
    if (open) this.expanded.add(path);
    else this.expanded.delete(path);
    item.classList.toggle('collapsed', !open);
    row.setAttribute('aria-expanded', String(open));
    row.querySelector('.ft-folder')?.classList.toggle('open', open);
    let list = item.querySelector(':scope > ul');
    if (open && !list) {
      list = this.buildList(this.folders.get(path) ?? { path, children: [] });
      item.append(list);
    }
    this.followView();
    return list;
  }

  // The list a new row for folder `path` goes into: the top list for the root, the folder's
  // own list (opened) for a folder shown in the tree, else none.
  listForNewRow(path) {
    if (path === this.rootPath) {
      let list = this.body.querySelector(':scope > ul');
      if (!list) {
        this.body.replaceChildren();
        list = document.createElement('ul');
        list.dataset.folder = path;
        this.body.append(list);
      }
      return list;
    }
    const row = this.rowFor(path);
    return row?.classList.contains('ft-dir') ? this.setExpanded(row, true) : null;
  }

  onClick(event) {
    const row = event.target.closest(ROW_SELECTOR);
    if (!row || event.target.closest('.ft-input')) return;
    this.activate(row);
  }

  activate(row) {
    if (row.classList.contains('ft-dir')) this.setExpanded(row, row.getAttribute('aria-expanded') !== 'true');
    else this.onOpenFile(row.dataset.path);
  }

  // One row at a time is the tree's Tab stop; the arrow keys move between rows.
  moveTabStop(row) {
    if (!row) return;
    for (const stop of this.body.querySelectorAll('[tabindex="0"]')) stop.tabIndex = -1;
    row.tabIndex = 0;
  }

  focusedRow() {
    return document.activeElement?.closest?.(ROW_SELECTOR) ?? null;
  }

  shownRows() {
    return [...this.body.querySelectorAll(ROW_SELECTOR)].filter(isShownRow);
  }

  focusRow(row) {
    if (!row) return;
    row.focus({ preventScroll: true });
    row.scrollIntoView({ block: 'nearest' });
  }

  // The arrows, Home and End move; Right opens a folder or enters it, Left closes it or goes
  // up to its folder; Enter and Space open. Answers whether the key was taken.
  handleNavigationKey(event) {
    const row = this.focusedRow();
    if (!row) return false;
    const step = { ArrowDown: 1, ArrowUp: -1 }[event.key];
    if (step) {
      const rows = this.shownRows();
      this.focusRow(rows[rows.indexOf(row) + step]);
      return true;
    }
    if (event.key === 'Home') {
      this.scroller.scrollTop = 0;
      this.followView();
      this.focusRow(this.body.querySelector(ROW_SELECTOR));
      return true;
    }
    if (event.key === 'End') {
      this.focusRow(this.lastShownRow());
      return true;
    }
    if (event.key === 'Enter' || event.key === ' ') {
      this.activate(row);
      return true;
    }
    const isDir = row.classList.contains('ft-dir');
    const open = row.getAttribute('aria-expanded') === 'true';
    if (event.key === 'ArrowRight' && isDir) {
      if (!open) this.setExpanded(row, true);
      else this.focusRow(row.parentElement.querySelector(':scope > ul').querySelector(ROW_SELECTOR));
      return true;
    }
    if (event.key === 'ArrowLeft') {
      if (isDir && open) this.setExpanded(row, false);
      else this.focusRow(row.parentElement.parentElement.closest('li')?.querySelector(':scope > .ft-dir'));
      return true;
    }
    return false;
  }

  // The last row on show: down the last open folder of each level.
  lastShownRow() {
    let list = this.body.querySelector(':scope > ul');
    let row = null;
    while (list) {
      const rows = this.windows.get(list);
      rows?.include(rows.files.length - 1);
      const item = rows ? rows.after.previousElementSibling : list.lastElementChild;
      row = item?.firstElementChild ?? row;
      list = item && !item.classList.contains('collapsed') ? item.querySelector(':scope > ul') : null;
    }
    return row;
  }
}
