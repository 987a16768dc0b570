import { byId } from './dom.js';
import { onBackdropClick } from './overlay.js';

// The service replaces the placeholder when it serves the page; a raw file shows "dev".
function pageVersion() {
  const content = document.querySelector('meta[name="sorvel-version"]')?.content ?? '';
  return content === '' || content.includes('{') ? 'dev' : content;
}

export function installAboutOverlay() {
  const overlay = byId('about-overlay');
  byId('about-version').textContent = `版本 ${pageVersion()}`;
  byId('about-close').addEventListener('click', () => {
    overlay.hidden = true;
  });
  onBackdropClick(overlay, () => {
    overlay.hidden = true;
  });
}
