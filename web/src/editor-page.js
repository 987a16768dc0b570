// Sets the editor into the page: the view-mode buttons, the save button, the menu actions, the
// conflict question, the split view's scroll link, and the unsaved state everywhere it shows.
import { showDocument, renderArticle } from './document-view.js';
import { byId } from './dom.js';
import { EditorController } from './editor-controller.js';
import { installConflictOverlay, showConflict } from './editor-conflict.js';
import { installEditorKeys } from './editor-keys.js';
import { LivePreview } from './editor-preview.js';
import { installScrollLink } from './editor-scroll-link.js';
import { showError } from './error-overlay.js';
import { registerMenuAction } from './menu-actions.js';
import { postNative } from './native.js';
import { page } from './page-state.js';
import { markActiveTabDirty } from './tab-bar.js';
import { isEditing, setViewMode, updateSaveButton, VIEW_MODES } from './view-mode.js';

function showDirty(dirty) {
  byId('doc-title').classList.toggle('dirty', dirty);
  updateSaveButton();
  markActiveTabDirty(dirty);
  // The desktop window asks before closing while this says "dirty".
  postNative(dirty ? 'dirty' : 'clean');
}

function saveWhenEditing() {
  if (isEditing()) page.editor.save();
}

export function installEditor() {
  const preview = new LivePreview(byId('article'), renderArticle, () => page.doc?.html ?? '');
  const editor = new EditorController(byId('editor'), {
    onPreview: (html, toc) => preview.show(html, toc),
    onSaved: (record) => showDocument(record),
    onConflict: showConflict,
    onError: showError,
    onDirtyChange: showDirty,
  });
  page.editor = editor;

  for (const mode of VIEW_MODES) {
    byId(`btn-view-${mode}`).addEventListener('click', () => setViewMode(mode));
    registerMenuAction(`view-${mode}`, () => setViewMode(mode));
  }
  byId('btn-save').addEventListener('click', saveWhenEditing);
  registerMenuAction('save', saveWhenEditing);
  installEditorKeys(saveWhenEditing);
  installConflictOverlay({
    overwrite: () => editor.save(true),
    reload: () => {
      if (page.doc) editor.reload();
    },
  });
  installScrollLink(byId('editor'), byId('article'), () => page.viewMode === 'split');
  setViewMode(page.settings.viewMode, false);
}
