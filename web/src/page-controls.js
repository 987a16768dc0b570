// The toolbar's remaining buttons, their menu actions and the keyboard map: search, zoom,
// settings, help, about, the recent files and the tab bar.
import { byId } from './dom.js';
import { installHelpOverlays } from './help-overlays.js';
import { registerMenuAction } from './menu-actions.js';
import { installPageKeys } from './page-keys.js';
import { installRecentFiles } from './recent-files.js';
import { installSearchBar } from './search-bar.js';
import { installSettingsPanel, openSettingsPanel } from './settings-panel.js';
import { installTabBar } from './tab-bar.js';
import { resetZoom, zoomBy } from './zoom.js';

function installZoom() {
  byId('btn-zoom-in').addEventListener('click', () => zoomBy(1));
  byId('btn-zoom-out').addEventListener('click', () => zoomBy(-1));
  registerMenuAction('zoom-in', () => zoomBy(1));
  registerMenuAction('zoom-out', () => zoomBy(-1));
  registerMenuAction('zoom-reset', resetZoom);
}

// Runs before the editor installs its own keys, which skip what the page's keys took.
export function installPageControls() {
  installSearchBar();
  installZoom();
  installSettingsPanel();
  registerMenuAction('settings', openSettingsPanel);
  installHelpOverlays();
  installRecentFiles();
  installTabBar();
  installPageKeys();
}
