// The settings panel: how documents open, and the file-association list.
import { refreshAssocList } from './assoc-list.js';
import { byId } from './dom.js';
import { onBackdropClick } from './overlay.js';
import { page } from './page-state.js';
import { setOpenMode } from './tab-bar.js';

export function openSettingsPanel() {
  for (const radio of document.querySelectorAll('input[name="open-mode"]')) {
    radio.checked = radio.value === page.settings.openMode;
  }
  byId('settings-overlay').hidden = false;
  byId('settings-close').focus();
  refreshAssocList();
}

export function installSettingsPanel() {
  const overlay = byId('settings-overlay');
  const close = () => {
    overlay.hidden = true;
  };
  byId('settings-close').addEventListener('click', close);
  onBackdropClick(overlay, close);
  byId('btn-settings').addEventListener('click', openSettingsPanel);
  for (const radio of document.querySelectorAll('input[name="open-mode"]')) {
    radio.addEventListener('change', () => setOpenMode(radio.value === 'tab' ? 'tab' : 'single'));
  }
}
