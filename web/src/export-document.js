// Exporting the document on show: to the desktop shell, which writes the file, or in a plain
// browser as a download (HTML) or through the print dialog (PDF).
import { byId } from './dom.js';
import { articleComplete } from './document-view.js';
import { downloadFile } from './download-file.js';
import { exportFileStem } from './export-file-stem.js';
import { buildExportHtml } from './export-html.js';
import { showContextMenu } from './context-menu.js';
import { registerMenuAction } from './menu-actions.js';
import { hasNativeShell, postNative } from './native.js';
import { page } from './page-state.js';
import { showToast } from './toast.js';

const FORMATS = ['html', 'pdf', 'png'];
const MENU_GAP_PX = 4;

// The article as a whole, not only what has been drawn near the view so far.
async function currentDocumentHtml() {
  await articleComplete();
  return buildExportHtml(byId('article'), page.doc.title ?? '');
}

async function exportThroughShell(format, stem) {
  if (!FORMATS.includes(format)) {
    showToast(`未知导出格式：${format}`, true);
    return;
  }
  // Said at once: a large document may take a while to be drawn whole first.
  showToast(format === 'html' ? `正在导出 ${stem}.html…` : `正在生成 ${stem}.${format}…`);
  const html = await currentDocumentHtml();
  postNative(JSON.stringify({ type: 'export', format, name: stem, html }));
}

// The window is opened before the document is built, while the click still counts as the
// user's: a pop-up opened after the fetches would be blocked.
async function printToPdf(stem) {
  const printWindow = window.open('', '_blank');
  if (!printWindow) {
    showToast('弹出打印窗口被拦截，请允许弹出窗口后重试', true);
    return;
  }
  const html = await currentDocumentHtml();
  printWindow.document.open();
  printWindow.document.write(html);
  printWindow.document.close();
  printWindow.focus();
  printWindow.print();
  showToast(`已打开打印窗口（选择「另存为 PDF」保存 ${stem}.pdf）`);
}

async function exportInBrowser(format, stem) {
  if (format === 'html') {
    downloadFile(`${stem}.html`, await currentDocumentHtml(), 'text/html');
    showToast(`已导出 ${stem}.html（浏览器下载）`);
  } else if (format === 'pdf') {
    await printToPdf(stem);
  } else {
    showToast('浏览器模式暂不支持图片导出，请使用桌面版（GUI 模式）', true);
  }
}

export async function exportDocument(format) {
  if (!page.doc) {
    showToast('没有可导出的文档', true);
    return;
  }
  const stem = exportFileStem(page.doc.title, page.doc.path);
  if (hasNativeShell()) await exportThroughShell(format, stem);
  else await exportInBrowser(format, stem);
}

function showExportMenu() {
  const button = byId('btn-export');
  const box = button.getBoundingClientRect();
  const items = [
    { id: 'html', label: '导出为 HTML…' },
    { id: 'pdf', label: '导出为 PDF…' },
    { id: 'png', label: '导出为图片（PNG）…' },
  ];
  showContextMenu(box.left, box.bottom + MENU_GAP_PX, items, (format) => exportDocument(format), button);
}

export function installDocumentExport() {
  for (const format of FORMATS) registerMenuAction(`export-${format}`, () => exportDocument(format));
  const button = byId('btn-export');
  button.addEventListener('click', showExportMenu);
  // The shell reports the end of an export it carried out.
  window.__sorvelExportDone = ({ ok, message }) => {
    showToast(String(message ?? ''), !ok);
  };
}
