import { hasNativeShell, postNative } from './native.js';
import { showToast } from './toast.js';
import { confirmUnsaved } from './unsaved-dialog.js';

// A browser has no file dialog to show; saying so beats a button that silently does nothing.
function explainNoDialog() {
  showToast('浏览器中无法弹出打开对话框，请在命令行指定文件或文件夹');
}

// Asks the desktop shell for its open dialog; the welcome screen, having nothing unsaved,
// calls this directly.
export function showOpenDialog() {
  if (hasNativeShell()) postNative('open');
  else explainNoDialog();
}

export async function requestOpen() {
  if (!hasNativeShell()) {
    explainNoDialog();
    return;
  }
  const answer = await confirmUnsaved('打开新文件前是否保存当前更改？');
  if (answer !== 'cancel') postNative('open');
}
