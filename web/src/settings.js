import { apiRequest, postJson } from './api.js';
import { page } from './page-state.js';

const SAVE_DELAY_MS = 400;

// Used only when the service cannot be asked; deliberately roomier than the service's defaults.
function fallbackSettings() {
  return {
    theme: 'system',
    fontSize: 16,
    contentWidth: 820,
    lineHeight: 1.7,
    toc: true,
    autoReload: true,
    rememberPosition: true,
    treeFilter: 'md',
    viewMode: 'preview',
    openMode: 'single',
    sidebarWidth: 260,
    tocWidth: 260,
    treeExclude: [],
  };
}

export async function loadSettings() {
  try {
    return await apiRequest('/api/config');
  } catch {
    return fallbackSettings();
  }
}

let saveTimer = null;

// Bursts of changes (zoom steps, dragging) end in one POST of the whole record.
export function scheduleSettingsSave() {
  clearTimeout(saveTimer);
  saveTimer = setTimeout(() => {
    saveTimer = null;
    postJson('/api/config', page.settings).catch((error) => {
      console.warn('save config failed:', error);
    });
  }, SAVE_DELAY_MS);
}
