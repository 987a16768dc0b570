// The page's popup menu: one at a time, kept inside the window, closed by any press outside
// it, a resize, a scroll or Escape, and driven by the arrow keys without taking the focus
// from the field it was opened on.

export const SEPARATOR = 'sep';

// The menu keeps this much room to the window's edges.
const EDGE_MARGIN = 8;

// Separators only ever stand between two items; a menu of nothing but separators is empty.
export function tidyMenuItems(items) {
  const tidy = [];
  for (const item of items) {
    if (item !== SEPARATOR) tidy.push(item);
    else if (tidy.length > 0 && tidy.at(-1) !== SEPARATOR) tidy.push(item);
  }
  if (tidy.at(-1) === SEPARATOR) tidy.pop();
  return tidy;
}

// Where a menu of `size` opened at (x, y) goes: moved back to stay inside the viewport on the
// right and bottom, and never above or left of the margin even when it cannot fit.
export function clampMenuPosition(x, y, size, viewport) {
  const left = Math.max(EDGE_MARGIN, Math.min(x, viewport.width - size.width - EDGE_MARGIN));
  const top = Math.max(EDGE_MARGIN, Math.min(y, viewport.height - size.height - EDGE_MARGIN));
  return { left, top };
}

// The next enabled entry from `from` in direction `step` (+1 or -1), wrapping around; from -1
// going down starts at the first, going up at the last. -1 when none is enabled.
export function nextEnabledIndex(enabled, from, step) {
  const count = enabled.length;
  let index = from < 0 ? (step > 0 ? -1 : count) : from;
  for (let tried = 0; tried < count; tried += 1) {
    index = (index + step + count) % count;
    if (enabled[index]) return index;
  }
  return -1;
}

let openMenu = null;

export function closeContextMenu() {
  openMenu?.close();
}

function itemButton(item) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = item.danger ? 'ctx-item danger' : 'ctx-item';
  button.setAttribute('role', 'menuitem');
  button.disabled = Boolean(item.disabled);
  const label = document.createElement('span');
  label.className = 'ctx-label';
  label.textContent = item.label;
  button.append(label);
  if (item.hint) {
    const hint = document.createElement('span');
    hint.className = 'ctx-hint';
    hint.textContent = item.hint;
    button.append(hint);
  }
  return button;
}

function separatorElement() {
  const line = document.createElement('div');
  line.className = 'ctx-sep';
  line.setAttribute('role', 'separator');
  return line;
}

function viewportSize() {
  const root = document.documentElement;
  return { width: root.clientWidth, height: root.clientHeight };
}

// Shows `items` ({id, label, hint?, disabled?, danger?} or SEPARATOR) at (x, y). Picking an
// enabled item closes the menu, then calls onPick(id, {target}). Answers the menu element, or
// null when there was nothing to show.
export function showContextMenu(x, y, items, onPick, target) {
  closeContextMenu();
  const entries = tidyMenuItems(items);
  if (entries.length === 0) return null;

  const menu = document.createElement('div');
  menu.className = 'ctx-menu';
  menu.setAttribute('role', 'menu');
  const buttons = [];
  for (const entry of entries) {
    if (entry === SEPARATOR) {
      menu.append(separatorElement());
      continue;
    }
    const button = itemButton(entry);
    button.addEventListener('click', () => {
      if (entry.disabled) return;
      close();
      onPick(entry.id, { target: target ?? document.body });
    });
    buttons.push({ button, enabled: !entry.disabled });
    menu.append(button);
  }

  let current = -1;
  const highlight = (index) => {
    buttons[current]?.button.classList.remove('current');
    current = index;
    const chosen = buttons[current]?.button;
    if (!chosen) return;
    chosen.classList.add('current');
    chosen.scrollIntoView({ block: 'nearest' });
  };
  const move = (from, step) => highlight(nextEnabledIndex(buttons.map((b) => b.enabled), from, step));
  buttons.forEach(({ button, enabled }, index) => {
    button.addEventListener('pointerenter', () => highlight(enabled ? index : -1));
  });
  menu.addEventListener('pointerleave', () => highlight(-1));
  // The field the menu was opened on keeps the focus (and with it its selection).
  menu.addEventListener('mousedown', (event) => event.preventDefault());

  const onKey = (event) => {
    const keys = {
      Escape: () => close(),
      ArrowDown: () => move(current, 1),
      ArrowUp: () => move(current, -1),
      Home: () => move(-1, 1),
      End: () => move(-1, -1),
      Enter: () => buttons[current]?.button.click(),
      ' ': () => buttons[current]?.button.click(),
    };
    if (event.key === 'Tab') close();
    const run = keys[event.key];
    // Enter and Space belong to the page until an item is chosen with the keys.
    if (!run || ((event.key === 'Enter' || event.key === ' ') && current < 0)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    run();
  };
  const onPress = (event) => {
    if (!menu.contains(event.target)) close();
  };
  const onScroll = (event) => {
    if (!menu.contains(event.target)) close();
  };

  function close() {
    if (openMenu?.menu !== menu) return;
    openMenu = null;
    window.removeEventListener('keydown', onKey, true);
    document.removeEventListener('pointerdown', onPress, true);
    document.removeEventListener('scroll', onScroll, true);
    window.removeEventListener('resize', close);
    menu.remove();
  }

  menu.style.visibility = 'hidden';
  document.body.append(menu);
  const { width, height } = menu.getBoundingClientRect();
  const { left, top } = clampMenuPosition(x, y, { width, height }, viewportSize());
  menu.style.left = `${left}px`;
  menu.style.top = `${top}px`;
  menu.style.visibility = '';

  openMenu = { menu, close };
  window.addEventListener('keydown', onKey, true);
  document.addEventListener('pointerdown', onPress, true);
  document.addEventListener('scroll', onScroll, true);
  window.addEventListener('resize', close);
  return menu;
}
