import { isMac } from './platform.js';

// "mod++" names the plus key itself, so a "+" that ends the shortcut text is a key, not a joiner.
function shortcutKeys(spec) {
  return spec.split(/\+(?!$)/);
}

export function formatShortcut(spec, mac = isMac()) {
  const keys = shortcutKeys(spec).map((key) => {
    if (key === 'mod') return mac ? '⌘' : 'Ctrl';
    if (key === 'shift') return mac ? '⇧' : 'Shift';
    return key;
  });
  return keys.join(mac ? '' : '+');
}

// Drops a trailing "(…)" or "（…）" first, so labelling the same element twice gives one suffix.
export function titleWithShortcut(title, formatted) {
  const bare = title.replace(/\s*[(（][^()（）]*[)）]\s*$/, '');
  return `${bare} (${formatted})`;
}

export function applyShortcutLabels(root) {
  for (const element of root.querySelectorAll('[data-shortcut]')) {
    element.title = titleWithShortcut(element.title, formatShortcut(element.dataset.shortcut));
  }
  for (const element of root.querySelectorAll('[data-kbd]')) {
    element.textContent = formatShortcut(element.dataset.kbd);
  }
  for (const element of root.querySelectorAll('[data-shortcut-text]')) {
    element.textContent = `（${formatShortcut(element.dataset.shortcutText)}）`;
  }
}
