// The recently opened files and folders: the first few on the welcome screen, all of them in an
// overlay, each openable and removable.
import { apiRequest } from './api.js';
import { openDocument } from './document-view.js';
import { byId, errorText } from './dom.js';
import { showError } from './error-overlay.js';
import { openFolder } from './file-tree.js';
import { registerMenuAction } from './menu-actions.js';
import { installOverlayClose } from './overlay.js';
import { page } from './page-state.js';

const WELCOME_LENGTH = 10;

export function displayName(path) {
  const name = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
  return name || path;
}

async function recentEntries() {
  return (await apiRequest('/api/history')).recent ?? [];
}

function span(className, text) {
  const element = document.createElement('span');
  element.className = className;
  element.textContent = text;
  return element;
}

function entryParts(entry, nameClass) {
  const sign = entry.kind === 'folder' ? '📁' : '📄';
  return [span('recent-kind', sign), span(nameClass, displayName(entry.path)), span('recent-path', entry.path)];
}

function welcomeItem(entry) {
  const item = document.createElement('li');
  const link = document.createElement('a');
  link.href = '#';
  link.title = entry.path;
  link.append(...entryParts(entry, 'recent-name'));
  link.addEventListener('click', (event) => {
    event.preventDefault();
    openRecent(entry);
  });
  item.append(link);
  return item;
}

export function renderWelcomeRecent(entries) {
  const host = byId('recent-files');
  host.replaceChildren();
  if (entries.length === 0) return;
  const heading = document.createElement('h2');
  heading.textContent = '最近打开';
  const list = document.createElement('ul');
  list.append(...entries.slice(0, WELCOME_LENGTH).map(welcomeItem));
  host.append(heading, list);
  if (entries.length > WELCOME_LENGTH) {
    const more = document.createElement('button');
    more.id = 'recent-more';
    more.type = 'button';
    more.className = 'recent-more';
    more.textContent = `查看全部（${entries.length}）`;
    more.addEventListener('click', openRecentOverlay);
    host.append(more);
  }
}

// Fills the welcome list; called whenever the welcome screen shows. A failure leaves it as it was.
export async function refreshWelcomeRecent() {
  try {
    renderWelcomeRecent(await recentEntries());
  } catch (error) {
    console.warn('recent files unavailable:', error);
  }
}

function overlayRow(entry) {
  const row = document.createElement('div');
  row.className = 'recent-entry';
  row.setAttribute('role', 'listitem');
  const main = document.createElement('div');
  main.className = 'entry-main';
  main.setAttribute('role', 'button');
  main.tabIndex = 0;
  main.title = entry.path;
  main.append(...entryParts(entry, 'entry-name'));
  const open = () => {
    byId('recent-overlay').hidden = true;
    openRecent(entry);
  };
  main.addEventListener('click', open);
  main.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    open();
  });
  const remove = document.createElement('button');
  remove.type = 'button';
  remove.className = 'entry-delete';
  remove.title = '从最近打开中移除';
  remove.textContent = '✕';
  remove.addEventListener('click', () => removeRecent(entry.path));
  row.append(main, remove);
  return row;
}

function renderOverlayList(entries) {
  byId('recent-list').replaceChildren(...entries.map(overlayRow));
}

export async function openRecentOverlay() {
  try {
    renderOverlayList(await recentEntries());
  } catch (error) {
    showError(errorText(error));
    return;
  }
  byId('recent-overlay').hidden = false;
  (byId('recent-list').querySelector('.entry-main') ?? byId('recent-close')).focus();
}

// A file recorded with a folder brings that folder back into the tree first, without recording
// the folder again.
export async function openRecent(entry) {
  if (entry.kind === 'folder') return openFolder(entry.path);
  if (entry.folder && entry.folder !== page.folderRoot) await openFolder(entry.folder, false);
  return openDocument(entry.path);
}

// Without a path the whole list goes.
export async function removeRecent(path) {
  const url = path === undefined ? '/api/history/recent' : `/api/history/recent?path=${encodeURIComponent(path)}`;
  try {
    await apiRequest(url, { method: 'DELETE' });
    const entries = await recentEntries();
    renderOverlayList(entries);
    renderWelcomeRecent(entries);
  } catch (error) {
    showError(errorText(error));
  }
}

export function installRecentFiles() {
  installOverlayClose('recent-overlay', 'recent-close');
  byId('recent-clear').addEventListener('click', () => removeRecent());
  byId('btn-recent').addEventListener('click', openRecentOverlay);
  registerMenuAction('recent', openRecentOverlay);
}
