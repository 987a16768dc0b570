// The editor's keys on the window: mod+S saves while editing; Escape closes the conflict
// question, or leaves the editor for the article when nothing else is open.
import { byId } from './dom.js';
import { hideConflict } from './editor-conflict.js';
import { isEditing } from './view-mode.js';

// The page's keys take Escape first for everything above the conflict question (page-keys.js);
// what reaches here closes the question, or leaves the editor for the article.
function escape() {
  if (hideConflict()) return;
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
