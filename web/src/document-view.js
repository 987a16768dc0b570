import { ApiError, apiRequest } from './api.js';
import { addCodeHeaders } from './code-blocks.js';
import { renderDiagrams } from './diagrams.js';
import { updateDocumentButtons } from './document-buttons.js';
import { byId, errorText } from './dom.js';
import { hideError, showError } from './error-overlay.js';
import { renderFormulas } from './formulas.js';
import { decorateImages } from './images.js';
import { hideOutline, showOutline } from './outline.js';
import { headingById } from './outline-view.js';
import { page } from './page-state.js';
import {
  currentScrollRatio,
  restoreScrollRatio,
  scrollToTop,
  storedPosition,
} from './reading-position.js';
import { confirmUnsaved } from './unsaved-dialog.js';
import { editorFollowsDocument } from './view-mode.js';

// Above this much HTML the article lets the browser skip laying out what is off screen.
const LARGE_DOCUMENT_CHARS = 256 * 1024;

export function renderArticle(html, toc) {
  const article = byId('article');
  article.classList.toggle('large-document', html.length > LARGE_DOCUMENT_CHARS);
  article.innerHTML = html;
  addCodeHeaders(article);
  decorateImages(article);
  showOutline(toc);
  renderFormulas(article);
  renderDiagrams(article);
}

export function scrollToAnchor(id) {
  const target = headingById(byId('article'), id);
  if (target) target.scrollIntoView({ block: 'start' });
  else scrollToTop();
}

function showWarning(warning) {
  const block = document.createElement('div');
  block.className = 'doc-warning';
  block.textContent = `⚠ ${warning}`;
  byId('article').prepend(block);
}

async function restoreStoredPosition(record) {
  const position = await storedPosition(record.path);
  if (page.doc !== record) return;
  if (position?.anchor) scrollToAnchor(position.anchor);
  else if (position) restoreScrollRatio(position.scrollRatio);
}

export function showDocument(record, anchor) {
  const previous = page.doc;
  page.doc = record;
  byId('welcome').hidden = true;
  hideError();
  byId('doc-title').textContent = record.title;
  document.title = `${record.title} — sorvel`;
  updateDocumentButtons();
  const samePath = previous?.path === record.path;
  const keptRatio = samePath ? currentScrollRatio() : null;
  renderArticle(record.html, record.toc);
  if (record.warning) showWarning(record.warning);
  if (anchor) {
    scrollToAnchor(anchor);
  } else if (keptRatio !== null) {
    restoreScrollRatio(keptRatio);
  } else {
    scrollToTop();
    if (page.settings.rememberPosition) restoreStoredPosition(record);
  }
  editorFollowsDocument(record);
}

export function showEmptyState() {
  page.doc = null;
  byId('article').replaceChildren();
  hideOutline();
  byId('doc-title').textContent = '';
  document.title = 'sorvel';
  byId('welcome').hidden = false;
  hideError();
  byId('btn-save').hidden = true;
  updateDocumentButtons();
  editorFollowsDocument(null);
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
