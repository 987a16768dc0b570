// Which page command a key press names. The window's handler (page-keys.js) carries it out.
const MOD_KEYS = {
  q: 'quit',
  w: 'close',
  o: 'open',
  b: 'toggle-filetree',
  f: 'search',
  '=': 'zoom-in',
  '+': 'zoom-in',
  '-': 'zoom-out',
  0: 'zoom-reset',
};

// "mod" is Control or Command on every platform; Alt combinations belong to the keyboard layout.
export function keyCommand({ key, ctrlKey, metaKey, altKey }) {
  if (key === 'F1') return 'help';
  if (key === 'Escape') return 'escape';
  if (!(ctrlKey || metaKey) || altKey) return null;
  return MOD_KEYS[key.toLowerCase()] ?? null;
}
