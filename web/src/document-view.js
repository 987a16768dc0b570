import { ApiError, apiRequest } from './api.js';
import { addCodeHeaders } from './code-blocks.js';
import { diagramStep } from './diagrams.js';
import { updateDocumentButtons } from './document-buttons.js';
import { byId, errorText } from './dom.js';
import { hideError, showError } from './error-overlay.js';
import { formulaStep } from './formulas.js';
import { splitTopLevel } from './html-chunks.js';
import { decorateImages } from './images.js';
import { hideOutline, showOutline, watchOutlineHeadings } from './outline.js';
import { HEADINGS, headingById } from './outline-view.js';
import { page } from './page-state.js';
import {
  currentScrollRatio,
  restoreScrollRatio,
  scrollToTop,
  storedPosition,
} from './reading-position.js';
import { confirmUnsaved } from './unsaved-dialog.js';
import { editorFollowsDocument } from './view-mode.js';

// Above this much HTML the article goes in a piece at a time, and the browser skips laying out
// what is off screen.
const LARGE_DOCUMENT_CHARS = 256 * 1024;
const PIECE_CHARS = 128 * 1024;

// Each insertion supersedes the ones before it.
let insertion = 0;

// Parsed outside the page, and given its headers and image marks there, so that nothing in the
// pass makes the browser lay out the article.
function parsePiece(html) {
  const template = document.createElement('template');
  template.innerHTML = html;
  const piece = template.content;
  addCodeHeaders(piece);
  decorateImages(piece);
  return piece;
}

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));
const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

async function appendPieces(article, pieces, mine) {
  // The first piece is painted before the rest is parsed.
  await nextFrame();
  for (const html of pieces) {
    if (mine !== insertion) return;
    const piece = parsePiece(html);
    formulaStep.add(piece);
    diagramStep.add(piece);
    const headings = [...piece.querySelectorAll(HEADINGS)];
    article.append(piece);
    watchOutlineHeadings(headings);
    await nextTask();
  }
}

// Settles once the whole document is in the article (at once unless the document is large).
export function renderArticle(html, toc) {
  const mine = ++insertion;
  const article = byId('article');
  const large = html.length > LARGE_DOCUMENT_CHARS;
  const pieces = large ? splitTopLevel(html, PIECE_CHARS) : [html];
  article.classList.toggle('large-document', large);
  article.replaceChildren(parsePiece(pieces[0]));
  showOutline(toc);
  formulaStep.start(article);
  diagramStep.start(article);
  return pieces.length > 1 ? appendPieces(article, pieces.slice(1), mine) : Promise.resolve();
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

// Settles once the document is in place and scrolled to where the reader should be.
export async function showDocument(record, anchor) {
  const previous = page.doc;
  page.doc = record;
  byId('welcome').hidden = true;
  hideError();
  byId('doc-title').textContent = record.title;
  document.title = `${record.title} — sorvel`;
  updateDocumentButtons();
  const samePath = previous?.path === record.path;
  const keptRatio = samePath ? currentScrollRatio() : null;
  const inserted = renderArticle(record.html, record.toc);
  if (record.warning) showWarning(record.warning);
  editorFollowsDocument(record);
  await inserted;
  if (page.doc !== record) return;
  if (anchor) {
    scrollToAnchor(anchor);
  } else if (keptRatio !== null) {
    restoreScrollRatio(keptRatio);
  } else {
    scrollToTop();
    if (page.settings.rememberPosition) await restoreStoredPosition(record);
  }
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
    await showDocument(await apiRequest(documentUrl(path, anchor)), anchor);
  } catch (error) {
    if (error instanceof ApiError && error.status === 404) {
      showEmptyState();
      showError(path ? `文件不存在：${path}` : '当前文档已被移除');
    } else {
      showError(errorText(error));
    }
  }
}
