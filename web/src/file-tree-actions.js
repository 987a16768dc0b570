// What the file tree does to files: its context menu, the same actions from the keyboard, and
// the service calls behind them, each followed by a fresh listing. The open document follows a
// rename or a move of its file.
import { postJson } from './api.js';
import { SEPARATOR, showContextMenu } from './context-menu.js';
import { openDocument } from './document-view.js';
import { errorText } from './dom.js';
import { showError } from './error-overlay.js';
import { exportDocument } from './export-document.js';
import { exportFolder } from './export-folder.js';
import { cancelPendingCreation, startInlineCreation, startInlineRename } from './file-tree-inline.js';
import { canPaste, followMove, isInside, parentPath } from './file-tree-rules.js';
import { page } from './page-state.js';
import { formatShortcut } from './shortcuts.js';
import { closeTabsUnder, tabsFollowMove } from './tab-bar.js';
import { showToast } from './toast.js';
import { confirmUnsaved } from './unsaved-dialog.js';

// Set by the tree when it is installed: the view and the way to list the folder again.
let view = null;
let refreshTree = async () => {};

export function connectTreeActions(treeView, refresh) {
  view = treeView;
  refreshTree = refresh;
}

const isCurrent = (path) => Boolean(page.doc?.path) && (page.doc.path === path || isInside(page.doc.path, path));

// Runs a file operation; a failure shows the service's message and the tree stays as it is.
async function run(operation) {
  try {
    return await operation();
  } catch (error) {
    showError(errorText(error));
    return null;
  }
}

// Expanded folders, the clipboard, the tabs and the open document move along with a renamed or
// moved path.
async function followPath(from, to) {
  const moved = [...view.expanded].map((path) => followMove(path, from, to));
  view.expanded = new Set(moved);
  if (view.clipboard) view.clipboard = { ...view.clipboard, path: followMove(view.clipboard.path, from, to) };
  tabsFollowMove(from, to);
  await refreshTree();
  if (isCurrent(from)) await openDocument(followMove(page.doc.path, from, to));
}

async function create(parent, name, isDir) {
  const answer = await run(() => postJson('/api/fs/create', { parent, name, isDir }));
  if (!answer) return;
  await refreshTree();
  if (!isDir && answer.path) await openDocument(answer.path);
}

async function remove(path) {
  // The file goes to the 回收站 with what is on disk; edits not saved yet would be lost.
  if (isCurrent(path) && (await confirmUnsaved(`删除前是否保存对「${page.doc.title}」的更改？`)) === 'cancel') return;
  view.expanded.delete(path);
  const answer = await run(() => postJson('/api/fs/delete', { path }));
  if (!answer) return;
  // The edits were saved or given up above; the next tab to open must not ask about them again.
  if (isCurrent(path)) page.editor?.unload();
  closeTabsUnder(path);
  if (view.clipboard && (view.clipboard.path === path || isInside(view.clipboard.path, path))) view.clipboard = null;
  await refreshTree();
}

async function rename(path, newName) {
  const answer = await run(() => postJson('/api/fs/rename', { path, newName }));
  if (answer?.path) await followPath(path, answer.path);
}

function reveal(path) {
  return run(() => postJson('/api/fs/reveal', { path }));
}

async function paste(destDir) {
  const clipboard = view.clipboard;
  if (!canPaste(clipboard, destDir)) return;
  const cut = clipboard.mode === 'cut';
  const answer = await run(() => postJson(cut ? '/api/fs/move' : '/api/fs/copy', { src: clipboard.path, destDir }));
  if (!answer) return;
  if (cut) {
    view.clipboard = null;
    if (answer.path) await followPath(clipboard.path, answer.path);
    else await refreshTree();
  } else {
    await refreshTree();
  }
  if (!clipboard.isDir && answer.path && !isCurrent(answer.path)) await openDocument(answer.path);
}

function createInline(folder, isDir) {
  cancelPendingCreation(view.body);
  const list = view.listForNewRow(folder);
  if (list) startInlineCreation(list, isDir, (name) => create(folder, name, isDir));
}

function renameInline(path) {
  const row = view.rowFor(path);
  if (!row) return;
  startInlineRename(row, (name) => rename(path, name));
}

function exportFile(path, format) {
  if (page.doc?.path === path) exportDocument(format);
  else showToast('请先打开该文件，再导出', true);
}

// The folder a paste or a new entry lands in for a target row.
function pasteTarget(target) {
  return target.isDir ? target.path : parentPath(target.path);
}

function menuItems(target) {
  const hint = (spec) => formatShortcut(spec);
  const pasteItem = { id: 'paste', label: '粘贴', hint: hint('mod+V'), disabled: !canPaste(view.clipboard, pasteTarget(target)) };
  const editing = [
    { id: 'cut', label: '剪切', hint: hint('mod+X') },
    { id: 'copy', label: '复制', hint: hint('mod+C') },
    pasteItem,
    SEPARATOR,
    { id: 'rename', label: '重命名…', hint: 'F2' },
    { id: 'delete', label: '删除', hint: '移入回收站', danger: true },
  ];
  const creating = [{ id: 'new-file', label: '新建文件…' }, { id: 'new-folder', label: '新建文件夹…' }, SEPARATOR];
  const revealItem = { id: 'reveal', label: '在系统文件管理器中打开' };
  if (target.isRoot) return [...creating, revealItem, SEPARATOR, pasteItem];
  if (target.isDir) return [...creating, revealItem, { id: 'export-folder', label: '导出此目录为 HTML…' }, SEPARATOR, ...editing];
  const exports = page.doc?.path === target.path
    ? [
        { id: 'export-html', label: '导出为 HTML…' },
        { id: 'export-pdf', label: '导出为 PDF…' },
        { id: 'export-png', label: '导出为图片…' },
      ]
    : [];
  return [revealItem, ...exports, SEPARATOR, ...editing];
}

function setClipboard(target, mode) {
  view.setClipboard({ path: target.path, mode, isDir: target.isDir });
}

const ACTIONS = {
  'new-file': (target) => createInline(pasteTarget(target), false),
  'new-folder': (target) => createInline(pasteTarget(target), true),
  reveal: (target) => reveal(target.path),
  'export-folder': (target) => exportFolder(target.path, page.settings.treeExclude ?? []),
  cut: (target) => setClipboard(target, 'cut'),
  copy: (target) => setClipboard(target, 'copy'),
  paste: (target) => paste(pasteTarget(target)),
  rename: (target) => renameInline(target.path),
  delete: (target) => remove(target.path),
  'export-html': (target) => exportFile(target.path, 'html'),
  'export-pdf': (target) => exportFile(target.path, 'pdf'),
  'export-png': (target) => exportFile(target.path, 'png'),
};

// The row's path and kind, or the root folder for empty space.
export function treeTarget(row) {
  if (!row) return { path: view.rootPath, isDir: true, isRoot: true };
  return { path: row.dataset.path, isDir: row.classList.contains('ft-dir'), isRoot: false };
}

export function showTreeMenu(x, y, row) {
  if (!view.hasTree) return;
  const target = treeTarget(row);
  showContextMenu(x, y, menuItems(target), (id) => ACTIONS[id](target), row ?? view.body);
}

// F2, Delete and the clipboard keys on a focused row; answers whether the key was taken.
export function handleActionKey(event, row) {
  const target = treeTarget(row);
  const mod = (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey;
  const key = event.key.toLowerCase();
  if (event.key === 'F2') ACTIONS.rename(target);
  else if (event.key === 'Delete') ACTIONS.delete(target);
  else if (mod && key === 'x') ACTIONS.cut(target);
  else if (mod && key === 'c') ACTIONS.copy(target);
  else if (mod && key === 'v') ACTIONS.paste(target);
  else return false;
  return true;
}
