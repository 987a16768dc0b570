// The folder in the left sidebar: opening and listing it, showing and hiding the sidebar, the
// display menu, the keys on its rows, and keeping it in step with the disk and the document.
import { apiText, postJson } from './api.js';
import { updateDocumentButtons } from './document-buttons.js';
import { openDocument } from './document-view.js';
import { byId, errorText } from './dom.js';
import { showError } from './error-overlay.js';
import { installExcludeDialog, openExcludeDialog } from './exclude-dialog.js';
import { connectTreeActions, handleActionKey, showTreeMenu } from './file-tree-actions.js';
import { installFileIcons } from './file-tree-icons.js';
import { FileTreeView } from './file-tree-view.js';
import { registerMenuAction } from './menu-actions.js';
import { requestOpen } from './open-request.js';
import { page } from './page-state.js';
import { scheduleSettingsSave } from './settings.js';

const MENU_GAP_PX = 6;
const EDGE_MARGIN_PX = 8;
// The folder is listed again this often while the page is in view, and never more often than
// this many times the last listing took, so a huge folder does not keep the service busy.
const POLL_MIN_MS = 2000;
const POLL_COST_FACTOR = 25;
// A listing waits until the tree has not been scrolled for this long: reading a huge answer
// would take frames from the scrolling.
const SCROLL_QUIET_MS = 1000;

let view = null;
// The text of the last listing shown; a listing that reads the same is not drawn again.
let shownListing = '';
let lastListingMs = 0;
let lastTreeScroll = -Infinity;

function treeUrl(path) {
  return `/api/tree?path=${encodeURIComponent(path)}`;
}

// Answers the listing's text; it is parsed only when it is to be shown.
async function listFolder(path) {
  const started = performance.now();
  const text = await apiText(treeUrl(path));
  lastListingMs = performance.now() - started;
  return text;
}

function showTree(text, tree = JSON.parse(text)) {
  shownListing = text;
  page.folderRoot = tree.path;
  view.show(tree, page.settings.treeFilter);
}

function setSidebarVisible(visible) {
  byId('filetree').hidden = !visible;
  byId('filetree-resizer').hidden = !visible;
}

export async function openFolder(path, record = true) {
  // The sidebar takes its room while the folder is listed, so the listing only has to fill it.
  const wasShown = !byId('filetree').hidden;
  setSidebarVisible(true);
  let text;
  let tree;
  try {
    text = await listFolder(path);
    tree = JSON.parse(text);
  } catch (error) {
    setSidebarVisible(wasShown);
    showError(`无法读取文件夹：${errorText(error)}`);
    return;
  }
  // Another folder starts folded, with nothing on the clipboard.
  if (tree.path !== view.rootPath) {
    view.expanded.clear();
    view.clipboard = null;
    byId('filetree').scrollTop = 0;
  }
  showTree(text, tree);
  updateDocumentButtons();
  if (record) postJson('/api/history/recent', { path: tree.path }).catch(() => {});
}

// A silent listing; a failure keeps the tree as it is. Unless `always`, a listing that reads
// as the one shown changes nothing on screen.
export async function refreshTree({ always = true } = {}) {
  if (!page.folderRoot) return;
  try {
    const text = await listFolder(page.folderRoot);
    if (always || text !== shownListing) showTree(text);
  } catch {
    // The old tree stays; the next listing tries again.
  }
}

export function toggleFiletree() {
  const hidden = byId('filetree').hidden;
  if (hidden && !view.hasTree) requestOpen();
  else setSidebarVisible(hidden);
}

// The tree marks the file the document view shows.
export function fileTreeFollowsDocument(path) {
  view?.setActive(path ?? null);
}

function placeDisplayMenu(menu) {
  const gear = byId('filetree-gear').getBoundingClientRect();
  const width = menu.offsetWidth;
  const viewport = document.documentElement.clientWidth;
  const left = Math.max(EDGE_MARGIN_PX, Math.min(gear.right - width, viewport - width - EDGE_MARGIN_PX));
  menu.style.left = `${left}px`;
  menu.style.top = `${gear.bottom + MENU_GAP_PX}px`;
}

function installDisplayMenu() {
  const menu = byId('filetree-menu');
  const gear = byId('filetree-gear');
  const close = () => {
    menu.hidden = true;
  };
  gear.addEventListener('click', () => {
    menu.hidden = !menu.hidden;
    if (menu.hidden) return;
    placeDisplayMenu(menu);
    menu.querySelector('.menu-item.checked')?.focus();
  });
  for (const item of menu.querySelectorAll('[data-filter]')) {
    item.addEventListener('click', () => {
      page.settings.treeFilter = item.dataset.filter;
      scheduleSettingsSave();
      view.setFilter(item.dataset.filter);
      close();
    });
  }
  byId('menu-exclude').addEventListener('click', () => {
    close();
    openExcludeDialog();
  });
  document.addEventListener('pointerdown', (event) => {
    if (!menu.hidden && !menu.contains(event.target) && !gear.contains(event.target)) close();
  }, true);
  window.addEventListener('keydown', (event) => {
    if (menu.hidden) return;
    const items = [...menu.querySelectorAll('.menu-item')];
    const step = { ArrowDown: 1, ArrowUp: -1 }[event.key];
    if (event.key === 'Escape') {
      close();
      gear.focus();
    } else if (step) {
      const at = items.indexOf(document.activeElement);
      items[(at + step + items.length) % items.length].focus();
    } else {
      return;
    }
    event.preventDefault();
    event.stopImmediatePropagation();
  }, true);
}

function installTreeKeys() {
  view.body.addEventListener('keydown', (event) => {
    if (event.target.closest('.ft-input')) return;
    const row = event.target.closest('.ft-dir, .ft-file');
    if (!row) return;
    const menuKey = event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey);
    if (menuKey) {
      const box = row.getBoundingClientRect();
      showTreeMenu(box.left + 24, box.bottom, row);
    } else if (!view.handleNavigationKey(event) && !handleActionKey(event, row)) {
      return;
    }
    event.preventDefault();
    event.stopPropagation();
  });
  byId('filetree').addEventListener('contextmenu', (event) => {
    event.preventDefault();
    showTreeMenu(event.clientX, event.clientY, event.target.closest('.ft-dir, .ft-file'));
  });
}

// Files added, removed or renamed outside the page show up on their own: the folder is listed
// again while the page is in view, and at once when the window comes back to the front.
function quietRefreshDue() {
  return page.folderRoot && !document.hidden && !byId('filetree').hidden && !view.body.querySelector('.ft-input') &&
    performance.now() - lastTreeScroll > SCROLL_QUIET_MS;
}

function installLiveRefresh() {
  byId('filetree').addEventListener('scroll', () => {
    lastTreeScroll = performance.now();
  }, { passive: true });
  const tick = async () => {
    if (quietRefreshDue()) await refreshTree({ always: false });
    setTimeout(tick, Math.max(POLL_MIN_MS, lastListingMs * POLL_COST_FACTOR));
  };
  setTimeout(tick, POLL_MIN_MS);
  window.addEventListener('focus', () => {
    if (quietRefreshDue()) refreshTree({ always: false });
  });
}

export function installFileTree() {
  installFileIcons();
  view = new FileTreeView({
    body: byId('filetree-body'),
    title: byId('filetree-title'),
    gear: byId('filetree-gear'),
    menu: byId('filetree-menu'),
    scroller: byId('filetree'),
    onOpenFile: (path) => openDocument(path),
  });
  connectTreeActions(view, refreshTree);
  installDisplayMenu();
  installExcludeDialog(refreshTree);
  installTreeKeys();
  installLiveRefresh();
  byId('btn-filetree').addEventListener('click', toggleFiletree);
  registerMenuAction('toggle-filetree', toggleFiletree);
}
