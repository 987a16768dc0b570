// The widths of the two side columns: kept within bounds that follow the window, changed by
// dragging (or the arrow keys on) the thin bars beside them, and remembered in the settings.
import { byId } from './dom.js';
import { page } from './page-state.js';
import { scheduleSettingsSave } from './settings.js';

const MIN_WIDTH = 170;
const DEFAULT_WIDTH = 260;
const KEY_STEP = 16;

export function clampColumnWidth(width, viewport) {
  const upper = Math.max(MIN_WIDTH, Math.floor(viewport / 2));
  return Math.min(upper, Math.max(MIN_WIDTH, Math.round(width)));
}

const viewportWidth = () => document.documentElement.clientWidth;

const COLUMNS = [
  { resizer: 'filetree-resizer', variable: '--filetree-w', setting: 'sidebarWidth', side: 'left' },
  { resizer: 'toc-resizer', variable: '--toc-w', setting: 'tocWidth', side: 'right' },
];

function setWidthVariable(column, width) {
  document.documentElement.style.setProperty(column.variable, `${clampColumnWidth(width, viewportWidth())}px`);
}

export function applyColumnWidths() {
  for (const column of COLUMNS) setWidthVariable(column, page.settings[column.setting] ?? DEFAULT_WIDTH);
}

function store(column, width) {
  page.settings[column.setting] = width;
  setWidthVariable(column, width);
  scheduleSettingsSave();
}

function pointerWidth(column, event) {
  const row = byId('content').getBoundingClientRect();
  return column.side === 'left' ? event.clientX - row.left : row.right - event.clientX;
}

function installResizer(column) {
  const bar = byId(column.resizer);
  bar.tabIndex = 0;
  bar.setAttribute('role', 'separator');
  bar.setAttribute('aria-orientation', 'vertical');
  let width = page.settings[column.setting] ?? DEFAULT_WIDTH;
  let dragging = false;

  bar.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    dragging = true;
    width = clampColumnWidth(page.settings[column.setting] ?? DEFAULT_WIDTH, viewportWidth());
    bar.setPointerCapture(event.pointerId);
    bar.classList.add('dragging');
    document.body.classList.add('col-resizing');
    event.preventDefault();
  });
  bar.addEventListener('pointermove', (event) => {
    if (!dragging) return;
    width = clampColumnWidth(pointerWidth(column, event), viewportWidth());
    setWidthVariable(column, width);
  });
  const end = (event) => {
    if (!dragging) return;
    dragging = false;
    bar.classList.remove('dragging');
    document.body.classList.remove('col-resizing');
    try {
      bar.releasePointerCapture(event.pointerId);
    } catch {
      // Already released by the browser.
    }
    width = clampColumnWidth(width, viewportWidth());
    store(column, width);
  };
  bar.addEventListener('pointerup', end);
  bar.addEventListener('pointercancel', end);
  bar.addEventListener('dblclick', () => {
    width = DEFAULT_WIDTH;
    page.settings[column.setting] = DEFAULT_WIDTH;
    applyColumnWidths();
    scheduleSettingsSave();
  });
  // The arrow keys widen the column towards the arrow's side of the window.
  bar.addEventListener('keydown', (event) => {
    const direction = { ArrowLeft: -1, ArrowRight: 1 }[event.key];
    if (!direction) return;
    event.preventDefault();
    const grow = column.side === 'left' ? direction : -direction;
    const current = clampColumnWidth(page.settings[column.setting] ?? DEFAULT_WIDTH, viewportWidth());
    width = clampColumnWidth(current + grow * KEY_STEP, viewportWidth());
    store(column, width);
  });
}

export function installColumnWidths() {
  applyColumnWidths();
  window.addEventListener('resize', applyColumnWidths);
  for (const column of COLUMNS) installResizer(column);
}
