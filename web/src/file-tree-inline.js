// Names typed into the tree itself: a new first row for creating, and the name of a row for
// renaming. Enter or leaving the field commits, Escape cancels, each only once.
import { renameSelection } from './file-tree-rules.js';

function nameField(value) {
  const field = document.createElement('input');
  field.type = 'text';
  field.className = 'ft-input';
  field.name = 'name';
  field.placeholder = '名称…';
  field.spellcheck = false;
  field.autocomplete = 'off';
  field.value = value;
  return field;
}

// Calls finish(committed) once; the keys typed stay in the field.
function settleOnce(field, finish) {
  let settled = false;
  const settle = (committed) => {
    if (settled) return;
    settled = true;
    finish(committed);
  };
  field.addEventListener('keydown', (event) => {
    event.stopPropagation();
    if (event.key === 'Enter') {
      event.preventDefault();
      settle(true);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      settle(false);
    }
  });
  field.addEventListener('blur', () => settle(true));
  // A click in the field must not open or fold the row it sits in.
  field.addEventListener('click', (event) => event.stopPropagation());
}

export function cancelPendingCreation(scope) {
  scope.querySelector('.ft-new')?.parentElement.remove();
}

// A new first row in `list`; onCommit(name) gets the trimmed, non-empty name.
export function startInlineCreation(list, isDir, onCommit) {
  const item = document.createElement('li');
  const row = document.createElement('div');
  row.className = 'ft-new';
  const icon = document.createElement('span');
  icon.className = isDir ? 'ft-icon ft-folder' : 'ft-icon ft-md';
  const field = nameField('');
  row.append(icon, field);
  item.append(row);
  list.prepend(item);
  settleOnce(field, (committed) => {
    const name = field.value.trim();
    item.remove();
    if (committed && name) onCommit(name);
  });
  field.focus();
}

// Replaces the row's name by a field; onCommit(name) gets a trimmed name that is new.
export function startInlineRename(row, onCommit) {
  const label = row.querySelector('.ft-name');
  const oldName = label.textContent;
  const field = nameField(oldName);
  label.replaceWith(field);
  settleOnce(field, (committed) => {
    const name = field.value.trim();
    field.replaceWith(label);
    if (committed && name && name !== oldName) onCommit(name);
    else row.focus({ preventScroll: true });
  });
  field.focus();
  field.setSelectionRange(...renameSelection(oldName));
}
