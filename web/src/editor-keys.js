// The editor's keys on the window: mod+S saves while editing; Escape closes the conflict
// question, or leaves the editor for the article when nothing else is open.
import { byId } from './dom.js';
import { hideConflict } from './editor-conflict.js';
import { isEditing } from './view-mode.js';

// Open things that Escape closes before it reaches the conflict question.
const CLOSED_FIRST = ['close-confirm', 'help-overlay', 'about-overlay', 'settings-overlay', 'recent-overlay', 'exclude-overlay'];
// And after it, before leaving the editor.
const CLOSED_AFTER = ['searchbar', 'filetree'];

const isOpen = (id) => !byId(id).hidden;

function escape() {
  if (CLOSED_FIRST.some(isOpen)) return;
  if (hideConflict() || CLOSED_AFTER.some(isOpen)) return;
  if (isEditing() && document.activeElement === byId('editor')) byId('article').focus();
}

export function installEditorKeys(save) {
  window.addEventListener('keydown', (event) => {
    const mod = event.ctrlKey || event.metaKey;
    if (mod && !event.altKey && event.key.toLowerCase() === 's') {
      // The browser's "save page" never makes sense here.
      event.preventDefault();
      if (isEditing()) save();
    } else if (event.key === 'Escape' && !event.defaultPrevented) {
      escape();
    }
  });
}
