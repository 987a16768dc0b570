// The question a save refused for a file changed on disk asks: overwrite it, or take the file
// and drop the edits. It closes only through its buttons or Escape, never by a stray click.
import { byId } from './dom.js';

// Where the focus was when the question came, to go back there after it.
let returnFocusTo = null;

// The card takes the focus so that keys meant for the question do not type into the editor
// under it; neither answer is safe enough to sit on a button that Enter would press.
export function showConflict() {
  const overlay = byId('conflict-overlay');
  returnFocusTo = document.activeElement;
  overlay.hidden = false;
  const card = overlay.querySelector('[role="alertdialog"]');
  card.tabIndex = -1;
  card.focus();
}

// Answers whether it was open. Closing without an answer leaves the edits unsaved.
export function hideConflict() {
  const overlay = byId('conflict-overlay');
  if (overlay.hidden) return false;
  overlay.hidden = true;
  if (returnFocusTo?.isConnected) returnFocusTo.focus();
  returnFocusTo = null;
  return true;
}

export function installConflictOverlay({ overwrite, reload }) {
  byId('conflict-overwrite').addEventListener('click', () => {
    hideConflict();
    overwrite();
  });
  byId('conflict-reload').addEventListener('click', () => {
    hideConflict();
    reload();
  });
}
