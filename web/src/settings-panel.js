// The settings panel: how documents open, and the file-association list.
import { refreshAssocList } from './assoc-list.js';
import { byId } from './dom.js';
import { installOverlayClose } from './overlay.js';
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
  installOverlayClose('settings-overlay', 'settings-close');
  byId('btn-settings').addEventListener('click', openSettingsPanel);
  for (const radio of document.querySelectorAll('input[name="open-mode"]')) {
    radio.addEventListener('change', () => setOpenMode(radio.value === 'tab' ? 'tab' : 'single'));
  }
}
