// Exporting a folder as a site: the desktop shell asks for the destination with its own folder
// chooser and reports back through __sorvelExportDone; a browser asks for the path and has the
// service write the site.
import { postJson } from './api.js';
import { errorText } from './dom.js';
import { baseName } from './file-tree-rules.js';
import { hasNativeShell, postNative } from './native.js';
import { showToast } from './toast.js';

export function folderExportSummary({ exported, skipped }) {
  return skipped > 0 ? `目录导出完成：${exported} 篇成功、${skipped} 篇跳过` : `目录导出完成：${exported} 篇文档`;
}

async function exportThroughService(root) {
  const dest = window.prompt('导出到哪个目录？请输入目标目录的绝对路径：')?.trim();
  if (!dest) return;
  // A large folder takes a while; the note goes once the answer is in.
  const note = showToast(`正在导出 ${baseName(root)}…`);
  try {
    const summary = await postJson('/api/export/dir', { root, dest });
    showToast(folderExportSummary(summary));
  } catch (error) {
    showToast(`目录导出失败：${errorText(error)}`, true);
  } finally {
    note.remove();
  }
}

export async function exportFolder(root, exclude) {
  if (hasNativeShell()) postNative(JSON.stringify({ type: 'export-dir', root, exclude }));
  else await exportThroughService(root);
}
