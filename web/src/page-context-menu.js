import { showArticleMenu } from './article-menu.js';
import { showContextMenu } from './context-menu.js';
import { isTextField, showFieldMenu } from './field-menu.js';
import { setTheme, themeMenuItems } from './theme.js';

// The browser's own menu never shows; each region of the page decides what to offer instead.
// The file tree shows its own menu, and everywhere not named here there is none.
export function installPageContextMenu() {
  document.addEventListener('contextmenu', (event) => {
    event.preventDefault();
    const target = event.target instanceof Element ? event.target : null;
    if (!target || target.closest('#filetree')) return;
    const { clientX: x, clientY: y } = event;
    if (target.closest('#btn-theme')) showContextMenu(x, y, themeMenuItems(), setTheme, target);
    else if (isTextField(target)) showFieldMenu(x, y, target);
    else if (target.closest('#article')) showArticleMenu(x, y, target);
  });
}
