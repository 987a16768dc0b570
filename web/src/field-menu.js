import { SEPARATOR, showContextMenu } from './context-menu.js';
import { showError } from './error-overlay.js';
import { isMac } from './platform.js';
import { formatShortcut } from './shortcuts.js';

// Input types that hold editable text with a selection.
const TEXT_INPUT_TYPES = new Set(['text', 'search', 'url', 'tel', 'password']);

export function isTextField(element) {
  if (element instanceof HTMLTextAreaElement) return true;
  return element instanceof HTMLInputElement && TEXT_INPUT_TYPES.has(element.type);
}

function isEditable(field) {
  return !field.readOnly && !field.disabled;
}

// Each platform writes redo its own way round: ⇧⌘Z, Ctrl+Shift+Z.
function redoShortcut() {
  return isMac() ? 'shift+mod+Z' : 'mod+shift+Z';
}

function fieldMenuItems(field) {
  const editable = isEditable(field);
  const empty = field.selectionStart === field.selectionEnd;
  const item = (id, label, shortcut, disabled = false) => ({ id, label, hint: formatShortcut(shortcut), disabled });
  const items = [];
  if (editable) items.push(item('undo', '撤销', 'mod+Z'), item('redo', '重做', redoShortcut()), SEPARATOR);
  items.push(item('cut', '剪切', 'mod+X', empty || !editable), item('copy', '复制', 'mod+C', empty));
  if (editable) items.push(item('paste', '粘贴', 'mod+V'));
  items.push(SEPARATOR, item('selectAll', '全选', 'mod+A'));
  return items;
}

// Inserted as typing would, so the field's own undo takes the paste back; the input event
// that follows tells the field's owner about the change.
export function insertText(field, text) {
  if (document.execCommand('insertText', false, text)) return;
  field.setRangeText(text, field.selectionStart, field.selectionEnd, 'end');
  field.dispatchEvent(new Event('input', { bubbles: true }));
}

async function pasteInto(field) {
  let text;
  try {
    text = await navigator.clipboard.readText();
  } catch {
    showError(`无法读取剪贴板，请使用 ${formatShortcut('mod+V')} 粘贴`);
    return;
  }
  field.focus();
  insertText(field, text);
}

function runFieldCommand(field, command) {
  field.focus();
  if (command === 'paste') pasteInto(field);
  else document.execCommand(command);
}

export function showFieldMenu(x, y, field) {
  showContextMenu(x, y, fieldMenuItems(field), (command) => runFieldCommand(field, command), field);
}
