import { postNative } from './native.js';
import { page } from './page-state.js';
import { confirmUnsaved } from './unsaved-dialog.js';

// The shell closes the window on "close-window"; in a browser nothing is listening.
export async function requestWindowClose() {
  if (page.doc && page.editor?.isDirty()) {
    const answer = await confirmUnsaved(`是否保存对「${page.doc.title}」的更改？`);
    if (answer === 'cancel') return;
  }
  postNative('close-window');
}
