// The three view modes: the rendered document alone, editor and preview side by side, or the
// editor alone. The mode lives in the page state; the settings remember the last one chosen.
import { byId } from './dom.js';
import { page } from './page-state.js';
import { scheduleSettingsSave } from './settings.js';

export const VIEW_MODES = ['preview', 'split', 'edit'];

export function isEditing() {
  return page.viewMode !== 'preview' && page.doc !== null;
}

// The save button shows only where saving means something: unsaved text in a visible editor.
export function updateSaveButton() {
  byId('btn-save').hidden = !(page.editor?.isDirty() && isEditing());
}

// Has the editor hold the source of the document on show, or forget a source that is no
// longer shown. Unsaved edits reach here only after the unsaved-changes dialog let them go.
export function editorFollowsDocument(record) {
  const editor = page.editor;
  if (!editor) return;
  if (!record) {
    editor.unload();
  } else if (isEditing()) {
    // A clean editor whose file changed on disk takes the new text, as the article did.
    const stale = editor.loadedPath === record.path && !editor.isDirty() && editor.modifiedAt !== record.modifiedAt;
    if (stale) editor.reload();
    else editor.ensureLoaded(record.path);
  } else if (editor.loadedPath !== null && editor.loadedPath !== record.path) {
    editor.unload();
  }
}

export function setViewMode(mode, remember = true) {
  if (remember) page.settings.viewMode = mode;
  page.viewMode = mode;
  byId('main').dataset.view = mode;
  for (const each of VIEW_MODES) byId(`btn-view-${each}`).classList.toggle('active', each === mode);
  updateSaveButton();
  if (mode !== 'preview' && page.doc) editorFollowsDocument(page.doc);
  if (remember) scheduleSettingsSave();
}
