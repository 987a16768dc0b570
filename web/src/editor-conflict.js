// The question a save refused for a file changed on disk asks: overwrite it, or take the file
// and drop the edits. It closes only through its buttons or Escape, never by a stray click.
import { byId } from './dom.js';

export function showConflict() {
  byId('conflict-overlay').hidden = false;
}

// Answers whether it was open. Closing without an answer leaves the edits unsaved.
export function hideConflict() {
  const overlay = byId('conflict-overlay');
  const wasOpen = !overlay.hidden;
  overlay.hidden = true;
  return wasOpen;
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
