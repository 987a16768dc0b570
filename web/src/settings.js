import { ApiError, apiRequest, postJson } from './api.js';
import { page } from './page-state.js';
import { showToast } from './toast.js';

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
  } catch (error) {
    // Every later call would be refused as well; say why once, without stopping the page.
    if (error instanceof ApiError && error.status === 401) {
      showToast('访问令牌无效：请用 sorvel 启动时打印的地址打开本页', true);
    }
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
