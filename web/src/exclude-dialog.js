// The excluded-folders dialog: one folder name a line; saving stores the list at once and lists
// the folder again, so the tree already leaves those folders out.
import { postJson } from './api.js';
import { byId } from './dom.js';
import { onBackdropClick } from './overlay.js';
import { page } from './page-state.js';

const DEFAULT_EXCLUDES = ['node_modules', 'bower_components', 'target', 'coverage', '__pycache__', 'venv', '.venv', 'Pods', 'DerivedData'];

export function excludeLines(text) {
  return text.split('\n').map((line) => line.trim()).filter((line) => line !== '');
}

function updateCount() {
  const count = excludeLines(byId('exclude-input').value).length;
  byId('exclude-count').textContent = `共 ${count} 个排除目录（保存后文件树立即刷新）`;
}

function hide() {
  byId('exclude-overlay').hidden = true;
}

export function openExcludeDialog() {
  const input = byId('exclude-input');
  input.value = (page.settings.treeExclude ?? []).join('\n');
  updateCount();
  byId('exclude-overlay').hidden = false;
  input.focus();
}

export function installExcludeDialog(refreshTree) {
  const input = byId('exclude-input');
  input.addEventListener('input', updateCount);
  byId('exclude-cancel').addEventListener('click', hide);
  onBackdropClick(byId('exclude-overlay'), hide);
  byId('exclude-reset').addEventListener('click', () => {
    input.value = DEFAULT_EXCLUDES.join('\n');
    updateCount();
  });
  byId('exclude-save').addEventListener('click', async () => {
    page.settings.treeExclude = excludeLines(input.value);
    hide();
    try {
      await postJson('/api/config', page.settings);
    } catch (error) {
      console.warn('save config failed:', error);
    }
    await refreshTree();
  });
}
