import { byId } from './dom.js';
import { onBackdropClick } from './overlay.js';
import { page } from './page-state.js';

// The dialog is modal, so at most one question is pending.
let pendingAnswer = null;

// Settles the pending question; answers whether there was one.
export function answerUnsaved(answer) {
  if (!pendingAnswer) return false;
  const settle = pendingAnswer;
  pendingAnswer = null;
  byId('close-confirm').hidden = true;
  settle(answer);
  return true;
}

function hasUnsavedEdits() {
  return Boolean(page.doc && page.editor?.isDirty());
}

// Answers "save", "discard" or "cancel". A failed save turns into "cancel" so that the caller
// never throws away edits that did not reach the disk.
export async function confirmUnsaved(message) {
  if (!hasUnsavedEdits()) return 'discard';
  answerUnsaved('cancel');
  byId('close-confirm-desc').textContent = message;
  byId('close-confirm').hidden = false;
  const answer = await new Promise((resolve) => {
    pendingAnswer = resolve;
    byId('close-save').focus();
  });
  if (answer !== 'save') return answer;
  return (await page.editor.save(false)) ? 'save' : 'cancel';
}

export function installUnsavedDialog() {
  byId('close-save').addEventListener('click', () => answerUnsaved('save'));
  byId('close-discard').addEventListener('click', () => answerUnsaved('discard'));
  byId('close-cancel').addEventListener('click', () => answerUnsaved('cancel'));
  onBackdropClick(byId('close-confirm'), () => answerUnsaved('cancel'));
  // The focus sits on the dialog's buttons, so Escape reaches it before the page's own keys.
  byId('close-confirm').addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && answerUnsaved('cancel')) event.stopPropagation();
  });
}
