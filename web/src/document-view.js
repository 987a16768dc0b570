import { ApiError, apiRequest } from './api.js';
import { BoxGroups } from './article-boxes.js';
import { addCodeHeaders } from './code-blocks.js';
import { diagramStep } from './diagrams.js';
import { updateDocumentButtons } from './document-buttons.js';
import { byId, errorText } from './dom.js';
import { hideError, showError } from './error-overlay.js';
import { fileTreeFollowsDocument } from './file-tree.js';
import { formulaStep } from './formulas.js';
import { topLevelPieces } from './html-chunks.js';
import { decorateImages } from './images.js';
import { hideOutline, showOutline, watchOutlineBoxes } from './outline.js';
import { headingById, scrollHeadingToTop } from './outline-view.js';
import { page } from './page-state.js';
import {
  currentScrollRatio,
  restoreScrollRatio,
  scrollToTop,
  storedPosition,
} from './reading-position.js';
import { refreshWelcomeRecent } from './recent-files.js';
import { tabFollowsDocument } from './tab-bar.js';
import { confirmUnsaved } from './unsaved-dialog.js';
import { editorFollowsDocument, setViewMode } from './view-mode.js';

// Above this much HTML the article goes in a piece at a time, and the browser skips laying out
// what is off screen.
const LARGE_DOCUMENT_CHARS = 256 * 1024;
// A box is what the browser lays out at once when it comes near the view: with its formulas
// typeset, 32 KB of HTML stands about eleven views high and took 380 ms to lay out on a busy
// machine, so a fast scroll stalled on every box. Boxes this small stand about one view high.
const BOX_CHARS = 4 * 1024;
// The HTML put in the page in one task.
const TASK_CHARS = 48 * 1024;

// Each insertion supersedes the ones before it.
let insertion = 0;
// Settles once the article holds the whole of the latest document.
let inserting = Promise.resolve();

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

async function appendPieces(groups, first, pieces, mine, toc) {
  // The first piece is painted before the rest is parsed, and before the outline of thousands of
  // headings is built; its height is the guess for the rest.
  await nextFrame();
  if (mine !== insertion) return;
  showOutline(toc);
  const heightPerChar = first.box.offsetHeight / first.length;
  while (mine === insertion) {
    const boxes = [];
    for (let chars = 0; chars < TASK_CHARS;) {
      const { value: html, done } = pieces.next();
      if (done) break;
      boxes.push(groups.add(parsePiece(html), html.length * heightPerChar));
      chars += html.length;
    }
    if (!boxes.length) {
      groups.finish();
      return;
    }
    for (const box of boxes) {
      formulaStep.addBox(box);
      diagramStep.addBox(box);
    }
    watchOutlineBoxes(boxes);
    await nextTask();
  }
}

// Settles once the whole document is in the article (at once unless the document is large).
export function renderArticle(html, toc) {
  inserting = insertArticle(html, toc);
  return inserting;
}

function insertArticle(html, toc) {
  const mine = ++insertion;
  const article = byId('article');
  const large = html.length > LARGE_DOCUMENT_CHARS;
  article.classList.toggle('large-document', large);
  if (!large) {
    article.replaceChildren(parsePiece(html));
    showOutline(toc);
    formulaStep.start(article);
    diagramStep.start(article);
    return Promise.resolve();
  }
  const pieces = topLevelPieces(html, BOX_CHARS);
  const firstHtml = pieces.next().value;
  article.replaceChildren();
  const groups = new BoxGroups(article);
  const first = { box: groups.add(parsePiece(firstHtml), 0), length: firstHtml.length };
  formulaStep.start(article);
  diagramStep.start(article);
  return appendPieces(groups, first, pieces, mine, toc);
}

// Settles once the article shows the whole document as the reader would end up seeing it: every
// piece in, every formula typeset and every diagram drawn, however far from the view.
export async function articleComplete() {
  let awaited;
  do {
    awaited = inserting;
    await awaited;
    await Promise.all([formulaStep.finish(), diagramStep.finish()]);
  } while (awaited !== inserting);
}

export function scrollToAnchor(id) {
  const article = byId('article');
  const target = headingById(article, id);
  if (target) scrollHeadingToTop(article, target);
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
  tabFollowsDocument(record);
  fileTreeFollowsDocument(record.path);
  byId('welcome').hidden = true;
  hideError();
  byId('doc-title').textContent = record.title;
  byId('doc-title').title = record.title;
  document.title = `${record.title} — sorvel`;
  updateDocumentButtons();
  if (page.settings.viewMode && page.settings.viewMode !== page.viewMode) setViewMode(page.settings.viewMode, false);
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

// Each open and each return to the welcome screen counts; an answer that arrives after a later one
// began is dropped, so a slow open cannot bring back a document the user has moved on from.
let latestOpen = 0;

export function showEmptyState() {
  latestOpen += 1;
  page.doc = null;
  fileTreeFollowsDocument(null);
  byId('article').replaceChildren();
  hideOutline();
  byId('doc-title').textContent = '';
  byId('doc-title').title = '';
  document.title = 'sorvel';
  byId('welcome').hidden = false;
  refreshWelcomeRecent();
  hideError();
  byId('btn-save').hidden = true;
  updateDocumentButtons();
  editorFollowsDocument(null);
}

// The document query is form-encoded (spaces become "+"); the service decodes both forms.
export function documentUrl(path, anchor) {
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
  const ticket = ++latestOpen;
  try {
    const record = await apiRequest(documentUrl(path, anchor));
    if (ticket !== latestOpen) return;
    await showDocument(record, anchor);
  } catch (error) {
    if (ticket !== latestOpen) return;
    if (error instanceof ApiError && error.status === 404) {
      showEmptyState();
      showError(path ? `文件不存在：${path}` : '当前文档已被移除');
    } else {
      showError(errorText(error));
    }
  }
}
