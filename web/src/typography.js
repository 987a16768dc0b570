import { byId } from './dom.js';
import { page } from './page-state.js';

const ZOOM_BASE_FONT_SIZE = 16;

export function applyTypography() {
  const { fontSize, contentWidth, lineHeight } = page.settings;
  const root = document.documentElement.style;
  root.setProperty('--font-size', `${fontSize}px`);
  root.setProperty('--content-width', `${contentWidth}px`);
  root.setProperty('--line-height', String(lineHeight));
  byId('zoom-level').textContent = `${Math.round((fontSize / ZOOM_BASE_FONT_SIZE) * 100)}%`;
}
