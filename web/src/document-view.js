import { ApiError, apiRequest } from './api.js';
import { updateDocumentButtons } from './document-buttons.js';
import { byId, errorText } from './dom.js';
import { hideError, showError } from './error-overlay.js';
import { page } from './page-state.js';
import { confirmUnsaved } from './unsaved-dialog.js';

export function renderArticle(html) {
  byId('article').innerHTML = html;
}

export function scrollToAnchor(id) {
  const target = byId('article').querySelector(`[id="${CSS.escape(id)}"]`);
  if (target) target.scrollIntoView({ block: 'start' });
  else byId('main').scrollTo({ top: 0 });
}

function showWarning(warning) {
  const block = document.createElement('div');
  block.className = 'doc-warning';
  block.textContent = `⚠ ${warning}`;
  byId('article').prepend(block);
}

export function showDocument(record, anchor) {
  page.doc = record;
  byId('welcome').hidden = true;
  hideError();
  byId('doc-title').textContent = record.title;
  document.title = `${record.title} — sorvel`;
  updateDocumentButtons();
  renderArticle(record.html);
  if (record.warning) showWarning(record.warning);
  if (anchor) scrollToAnchor(anchor);
  else byId('main').scrollTo({ top: 0 });
}

export function showEmptyState() {
  page.doc = null;
  byId('article').replaceChildren();
  byId('doc-title').textContent = '';
  document.title = 'sorvel';
  byId('welcome').hidden = false;
  hideError();
  byId('btn-save').hidden = true;
  updateDocumentButtons();
}

// The document query is form-encoded (spaces become "+"); the service decodes both forms.
function documentUrl(path, anchor) {
  const query = new URLSearchParams();
  if (path) query.set('path', path);
  if (anchor) query.set('anchor', anchor);
  if (page.folderRoot) query.set('folder', page.folderRoot);
  const text = query.toString();
  return text ? `/api/document?${text}` : '/api/document';
}

// Without a path the service answers its current document.
export async function openDocument(path, anchor) {
  if (page.doc && (!path || path !== page.doc.path)) {
    const answer = await confirmUnsaved(`切换文档前是否保存对「${page.doc.title}」的更改？`);
    if (answer === 'cancel') return;
  }
  try {
    showDocument(await apiRequest(documentUrl(path, anchor)), anchor);
  } catch (error) {
    if (error instanceof ApiError && error.status === 404) {
      showEmptyState();
      showError(path ? `文件不存在：${path}` : '当前文档已被移除');
    } else {
      showError(errorText(error));
    }
  }
}
