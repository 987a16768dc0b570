import { postNative } from './native.js';
import { confirmUnsaved } from './unsaved-dialog.js';

// The shell answers "open" with its own file dialog; a browser has no such dialog.
export async function requestOpen() {
  const answer = await confirmUnsaved('打开新文件前是否保存当前更改？');
  if (answer !== 'cancel') postNative('open');
}
