import { installArticleLinks } from './article-links.js';
import { installCodeCopy } from './code-blocks.js';
import { byId } from './dom.js';
import { installImageHandlers } from './images.js';
import { registerMenuAction } from './menu-actions.js';
import { outlineView, toggleOutline } from './outline.js';
import { installPositionRecorder } from './reading-position.js';
import { followSystemTheme, toggleTheme } from './theme.js';

// The document view's handlers, installed once at start.
export function installDocumentView() {
  const article = byId('article');
  installArticleLinks(article);
  installCodeCopy(article);
  installImageHandlers(article);
  installPositionRecorder();
  outlineView();
  byId('btn-toc').addEventListener('click', toggleOutline);
  registerMenuAction('toggle-toc', toggleOutline);
  byId('btn-theme').addEventListener('click', toggleTheme);
  followSystemTheme();
}
