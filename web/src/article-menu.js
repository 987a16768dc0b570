import { byId } from './dom.js';
import { SEPARATOR, showContextMenu } from './context-menu.js';
import { dispatchMenuAction, hasMenuAction } from './menu-actions.js';
import { formatShortcut } from './shortcuts.js';

// The export entries appear once the page can export, through the same actions as the menu.
const EXPORT_ITEMS = [
  { id: 'export-html', label: '导出为 HTML…' },
  { id: 'export-pdf', label: '导出为 PDF…' },
  { id: 'export-png', label: '导出为图片…' },
];

function selectedArticleText(article) {
  const selection = window.getSelection();
  if (!selection || selection.rangeCount === 0 || !selection.containsNode(article, true)) return '';
  return selection.toString();
}

async function copyText(text) {
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    // The selection is still in place, so the browser's own copy takes the same text.
    document.execCommand('copy');
  }
}

function selectAll(article) {
  window.getSelection()?.selectAllChildren(article);
}

export function showArticleMenu(x, y, target) {
  const article = byId('article');
  const selected = selectedArticleText(article);
  const items = [
    { id: 'copy', label: '复制', hint: formatShortcut('mod+C'), disabled: selected === '' },
    { id: 'select-all', label: '全选', hint: formatShortcut('mod+A') },
    SEPARATOR,
    ...EXPORT_ITEMS.filter((item) => hasMenuAction(item.id)),
  ];
  showContextMenu(x, y, items, (id) => {
    if (id === 'copy') copyText(selected);
    else if (id === 'select-all') selectAll(article);
    else dispatchMenuAction(id);
  }, target);
}
