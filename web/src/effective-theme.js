import { page } from './page-state.js';

export const DARK_SYSTEM_QUERY = '(prefers-color-scheme: dark)';

// "light" or "dark": the setting when it names one, else what the system shows.
export function effectiveTheme() {
  const theme = page.settings.theme;
  if (theme === 'dark' || theme === 'light') return theme;
  return window.matchMedia(DARK_SYSTEM_QUERY).matches ? 'dark' : 'light';
}
