// The page's keyboard map on the window. It sees keys typed into the editor and text fields too;
// context menus take Escape before it, and the editor's own keys (saving, leaving the editor)
// run after it and skip what this handler already took.
import { requestWindowClose } from './close-request.js';
import { byId } from './dom.js';
import { toggleHelp } from './help-overlays.js';
import { keyCommand } from './key-map.js';
import { dispatchMenuAction } from './menu-actions.js';
import { hasNativeShell } from './native.js';
import { requestOpen } from './open-request.js';
import { searchBar, toggleSearchForDocument } from './search-bar.js';
import { answerUnsaved } from './unsaved-dialog.js';
import { isEditing } from './view-mode.js';
import { resetZoom, zoomBy } from './zoom.js';

// Layers Escape hides, topmost first, before the editor's conflict question.
const HIDDEN_BY_ESCAPE = ['exclude-overlay', 'help-overlay', 'about-overlay', 'settings-overlay', 'recent-overlay'];

const isShown = (id) => !byId(id).hidden;

// Answers whether Escape closed something here.
function escape() {
  if (answerUnsaved('cancel')) return true;
  const layer = HIDDEN_BY_ESCAPE.find(isShown);
  if (layer) {
    byId(layer).hidden = true;
    return true;
  }
  // The editor's keys answer the conflict question and move the focus out of the editor.
  if (isShown('conflict-overlay')) return false;
  if (searchBar.isOpen) {
    searchBar.close();
    return true;
  }
  if (isEditing() && document.activeElement === byId('editor')) return false;
  requestWindowClose();
  return true;
}

function closeInShell() {
  if (!hasNativeShell()) return false;
  dispatchMenuAction('file-close');
  return true;
}

function quitInShell() {
  if (!hasNativeShell()) return false;
  requestWindowClose();
  return true;
}

// Each command answers whether it took the key; only then is the browser's default dropped.
const COMMANDS = {
  help: toggleHelp,
  quit: quitInShell,
  close: closeInShell,
  open: requestOpen,
  'toggle-filetree': () => dispatchMenuAction('toggle-filetree'),
  search: toggleSearchForDocument,
  'zoom-in': () => zoomBy(1),
  'zoom-out': () => zoomBy(-1),
  'zoom-reset': resetZoom,
};

export function installPageKeys() {
  window.addEventListener('keydown', (event) => {
    const command = keyCommand(event);
    if (!command || event.defaultPrevented) return;
    // A taken Escape is marked so that the editor's keys leave it alone.
    const taken = command === 'escape' ? escape() : COMMANDS[command]() !== false;
    if (taken) event.preventDefault();
  });
}
