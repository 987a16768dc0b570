// The help and about overlays: shown by the menu, the toolbar or F1, hidden by their close
// button, a backdrop click or Escape.
import { byId } from './dom.js';
import { registerMenuAction } from './menu-actions.js';
import { installOverlayClose } from './overlay.js';

// The close button takes the focus, so Enter or Space dismisses the card at once.
function showOverlay(id, closeId) {
  byId(id).hidden = false;
  byId(closeId).focus();
}

export const showHelp = () => showOverlay('help-overlay', 'help-close');
export const showAbout = () => showOverlay('about-overlay', 'about-close');

export function toggleHelp() {
  const help = byId('help-overlay');
  if (help.hidden) showHelp();
  else help.hidden = true;
}

export function installHelpOverlays() {
  installOverlayClose('help-overlay', 'help-close');
  byId('btn-help').addEventListener('click', showHelp);
  registerMenuAction('help', showHelp);
  registerMenuAction('about', showAbout);
}
