import { byId } from './dom.js';
import { page } from './page-state.js';

const THEME_NAMES = { system: '跟随系统', dark: '深色', light: '浅色' };

export function effectiveTheme() {
  const theme = page.settings.theme;
  if (theme === 'dark' || theme === 'light') return theme;
  return window.matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
}

// The colours follow data-theme through the style sheet; only the button's title is ours.
export function applyTheme() {
  const theme = page.settings.theme;
  document.documentElement.dataset.theme = theme;
  const current = THEME_NAMES[theme] ?? THEME_NAMES.system;
  const next = effectiveTheme() === 'dark' ? '浅色' : '深色';
  byId('btn-theme').title = `切换主题（当前：${current}，点击切换到${next}；右键更多选项）`;
}
