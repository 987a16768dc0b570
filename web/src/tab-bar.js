// Tab mode: every opened document gets a tab above the view; only the active one is loaded.
import { requestWindowClose } from './close-request.js';
import { closeContextMenu, showContextMenu } from './context-menu.js';
import { openDocument, showEmptyState } from './document-view.js';
import { byId } from './dom.js';
import { page } from './page-state.js';
import { scheduleSettingsSave } from './settings.js';
import { followMove, isInside } from './file-tree-rules.js';
import {
  addOrActivate, followTabs, keepOnly, keepUpTo, moveTab, removeTab, removeTabsWhere, tabFor, tabLabel,
} from './tab-list.js';
import { confirmUnsaved } from './unsaved-dialog.js';

const MENU_GAP = 4;
const EDGE_MARGIN = 8;

const isTabMode = () => page.settings.openMode === 'tab';
const tabState = () => ({ tabs: page.tabs, active: page.activeTab });

function setTabState({ tabs, active }) {
  page.tabs = tabs;
  page.activeTab = active;
}

function tabElement(tab, index) {
  const element = document.createElement('div');
  const active = tab.path === page.activeTab;
  element.className = active ? 'tab active' : 'tab';
  element.dataset.path = tab.path;
  element.dataset.index = String(index);
  element.setAttribute('role', 'tab');
  element.setAttribute('aria-selected', String(active));
  element.tabIndex = active ? 0 : -1;
  element.title = tab.title;
  element.draggable = true;
  const icon = document.createElement('span');
  icon.className = `ft-icon tab-icon ${tab.isMarkdown ? 'ft-md' : 'ft-code'}`;
  const label = document.createElement('span');
  label.className = 'tab-label';
  label.textContent = tabLabel(tab.title);
  const close = document.createElement('button');
  close.type = 'button';
  close.className = 'tab-close';
  close.title = '关闭';
  close.tabIndex = -1;
  close.textContent = '×';
  element.append(icon, label, close);
  return element;
}

export function drawTabBar() {
  const bar = byId('tabbar');
  bar.hidden = !(isTabMode() && page.tabs.length > 0);
  const strip = byId('tabbar-tabs');
  strip.replaceChildren(...page.tabs.map(tabElement));
  const active = strip.querySelector('.tab.active');
  active?.classList.toggle('dirty', Boolean(page.doc?.path === page.activeTab && page.editor?.isDirty()));
  active?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
}

// Called after every document shown: in tab mode the document gets (or activates) its tab.
export function tabFollowsDocument(record) {
  if (!isTabMode()) return;
  setTabState(addOrActivate(tabState(), tabFor(record.path)));
  drawTabBar();
}

export function markActiveTabDirty(dirty) {
  byId('tabbar-tabs').querySelector('.tab.active')?.classList.toggle('dirty', dirty);
}

// Opens the active tab's document unless it is already shown, or the welcome screen when no
// tab is left.
function showActiveTab() {
  if (page.activeTab === null) {
    showEmptyState();
    drawTabBar();
    return;
  }
  drawTabBar();
  if (page.doc?.path !== page.activeTab) openDocument(page.activeTab);
}

export async function closePath(path) {
  if (page.doc?.path === path && page.editor?.isDirty()) {
    const tab = page.tabs.find((t) => t.path === path);
    const answer = await confirmUnsaved(`关闭「${tab?.title ?? page.doc.title}」前是否保存更改？`);
    if (answer === 'cancel') return;
    // Let go of the edits now, so that opening the next tab does not ask about them again.
    if (answer === 'discard') page.editor.unload();
  }
  setTabState(removeTab(tabState(), path));
  showActiveTab();
}

// A file or folder renamed or moved in the tree: its tabs stay where they are, under the new
// names.
export function tabsFollowMove(from, to) {
  if (page.tabs.length === 0) return;
  setTabState(followTabs(tabState(), (path) => followMove(path, from, to)));
  drawTabBar();
}

// A file or folder gone to the 回收站 takes its tabs along; when the shown document went with
// it, the tab that takes its place opens, or the welcome screen shows.
export function closeTabsUnder(path) {
  const gone = (p) => p === path || isInside(p, path);
  setTabState(removeTabsWhere(tabState(), gone));
  if (page.doc && gone(page.doc.path)) showActiveTab();
  else drawTabBar();
}

function keepTabs(reduce, path) {
  const kept = reduce(tabState(), path);
  const activeKept = kept.tabs.some((t) => t.path === kept.active);
  setTabState({ tabs: kept.tabs, active: activeKept ? kept.active : (kept.tabs.at(-1)?.path ?? null) });
  showActiveTab();
}

// "file-close": the active tab in tab mode, else the window.
export function closeActiveTabOrWindow() {
  if (isTabMode() && page.activeTab !== null) closePath(page.activeTab);
  else requestWindowClose();
}

export function setOpenMode(mode) {
  page.settings.openMode = mode;
  scheduleSettingsSave();
  setTabState({ tabs: [], active: null });
  if (mode === 'tab' && page.doc) setTabState(addOrActivate(tabState(), tabFor(page.doc.path)));
  drawTabBar();
}

function showTabMenu(event, path) {
  event.preventDefault();
  const items = [
    { id: 'close', label: '关闭' },
    { id: 'others', label: '关闭其他' },
    { id: 'right', label: '关闭右侧' },
  ];
  showContextMenu(event.clientX, event.clientY, items, (id) => {
    if (id === 'close') closePath(path);
    else keepTabs(id === 'others' ? keepOnly : keepUpTo, path);
  });
}

// Under the button, right edges aligned; moved to stay 8 px inside the window, and above the
// button when it does not fit below.
export function listMenuPosition(button, size, viewport) {
  let left = button.right - size.width;
  if (left < EDGE_MARGIN) left = Math.max(EDGE_MARGIN, button.left);
  if (left + size.width > viewport.width - EDGE_MARGIN) left = Math.max(EDGE_MARGIN, viewport.width - EDGE_MARGIN - size.width);
  let top = button.bottom + MENU_GAP;
  if (top + size.height > viewport.height) top = Math.max(EDGE_MARGIN, button.top - MENU_GAP - size.height);
  return { left, top };
}

function showTabList() {
  if (page.tabs.length === 0) return;
  closeContextMenu();
  const items = page.tabs.map((tab) => ({ id: tab.path, label: tab.title }));
  const menu = showContextMenu(0, 0, items, (path) => {
    if (path !== page.activeTab) openDocument(path);
  });
  menu.id = 'tabbar-list-menu';
  [...menu.children].forEach((item, index) => {
    const tab = page.tabs[index];
    item.classList.add('tabbar-list-item');
    item.classList.toggle('active', tab.path === page.activeTab);
    item.title = tab.title;
    const dot = document.createElement('span');
    dot.className = 'tabbar-list-dot';
    dot.textContent = tab.path === page.activeTab ? '●' : '';
    item.prepend(dot);
  });
  const root = document.documentElement;
  const { width, height } = menu.getBoundingClientRect();
  const place = listMenuPosition(byId('tabbar-list').getBoundingClientRect(), { width, height }, { width: root.clientWidth, height: root.clientHeight });
  menu.style.left = `${place.left}px`;
  menu.style.top = `${place.top}px`;
}

function installDragAndDrop(strip) {
  strip.addEventListener('dragstart', (event) => {
    const tab = event.target.closest?.('.tab');
    if (!tab) return;
    event.dataTransfer.setData('text/plain', tab.dataset.index);
    event.dataTransfer.effectAllowed = 'move';
    tab.classList.add('dragging');
  });
  strip.addEventListener('dragend', (event) => event.target.closest?.('.tab')?.classList.remove('dragging'));
  strip.addEventListener('dragover', (event) => {
    if (event.target.closest('.tab')) event.preventDefault();
  });
  strip.addEventListener('drop', (event) => {
    const target = event.target.closest('.tab');
    if (!target) return;
    event.preventDefault();
    const text = event.dataTransfer.getData('text/plain');
    if (!/^\d+$/.test(text)) return;
    setTabState(moveTab(tabState(), Number(text), Number(target.dataset.index)));
    drawTabBar();
  });
}

// Left and Right walk the tabs, Enter or Space opens one, Delete closes it.
function onTabKey(event) {
  const tab = event.target.closest('.tab');
  if (!tab) return;
  const tabs = [...byId('tabbar-tabs').children];
  const index = tabs.indexOf(tab);
  const step = { ArrowLeft: -1, ArrowRight: 1 }[event.key];
  if (step) {
    event.preventDefault();
    const next = tabs[(index + step + tabs.length) % tabs.length];
    tab.tabIndex = -1;
    next.tabIndex = 0;
    next.focus();
  } else if (event.key === 'Enter' || event.key === ' ') {
    event.preventDefault();
    if (tab.dataset.path !== page.activeTab) openDocument(tab.dataset.path);
  } else if (event.key === 'Delete') {
    event.preventDefault();
    closePath(tab.dataset.path);
  }
}

export function installTabBar() {
  const strip = byId('tabbar-tabs');
  strip.addEventListener('click', (event) => {
    const tab = event.target.closest('.tab');
    if (!tab) return;
    if (event.target.closest('.tab-close')) closePath(tab.dataset.path);
    else if (tab.dataset.path !== page.activeTab) openDocument(tab.dataset.path);
  });
  // The middle button closes; its press must not start the browser's autoscroll.
  strip.addEventListener('mousedown', (event) => {
    if (event.button === 1) event.preventDefault();
  });
  strip.addEventListener('auxclick', (event) => {
    const tab = event.target.closest('.tab');
    if (tab && event.button === 1) closePath(tab.dataset.path);
  });
  strip.addEventListener('contextmenu', (event) => {
    const tab = event.target.closest('.tab');
    if (tab) showTabMenu(event, tab.dataset.path);
  });
  strip.addEventListener('keydown', onTabKey);
  installDragAndDrop(strip);
  byId('tabbar-list').addEventListener('click', showTabList);
  drawTabBar();
}
