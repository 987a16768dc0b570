import { diagramStep } from './diagrams.js';
import { byId } from './dom.js';
import { DARK_SYSTEM_QUERY, effectiveTheme } from './effective-theme.js';
import { page } from './page-state.js';
import { scheduleSettingsSave } from './settings.js';

const THEME_NAMES = { system: '跟随系统', dark: '深色', light: '浅色' };

export { effectiveTheme };

// The colours follow data-theme through the style sheet; only the button's title is ours.
export function applyTheme() {
  const theme = page.settings.theme;
  document.documentElement.dataset.theme = theme;
  const current = THEME_NAMES[theme] ?? THEME_NAMES.system;
  const next = effectiveTheme() === 'dark' ? '浅色' : '深色';
  byId('btn-theme').title = `切换主题（当前：${current}，点击切换到${next}；右键更多选项）`;
}

// Diagrams carry their colours inside the drawing, so they are drawn again.
function redrawDiagrams() {
  const article = byId('article');
  if (article.querySelector('.mermaid')) diagramStep.start(article);
}

export function setTheme(theme) {
  if (page.settings.theme === theme) {
    applyTheme();
    return;
  }
  const before = effectiveTheme();
  page.settings.theme = theme;
  applyTheme();
  scheduleSettingsSave();
  if (effectiveTheme() !== before) redrawDiagrams();
}

// A click always leaves "system" for the opposite of what is shown.
export function toggleTheme() {
  setTheme(effectiveTheme() === 'dark' ? 'light' : 'dark');
}

export function themeMenuItems() {
  const current = page.settings.theme;
  return [
    { id: 'light', label: THEME_NAMES.light, disabled: current === 'light' },
    { id: 'dark', label: THEME_NAMES.dark, disabled: current === 'dark' },
    { id: 'system', label: THEME_NAMES.system, disabled: current !== 'light' && current !== 'dark' },
  ];
}

// Under "system" the style sheet follows the system by itself; the button's title and the
// diagrams' colours are ours to update.
export function followSystemTheme() {
  window.matchMedia(DARK_SYSTEM_QUERY).addEventListener('change', () => {
    if (page.settings.theme === 'light' || page.settings.theme === 'dark') return;
    applyTheme();
    redrawDiagrams();
  });
}
