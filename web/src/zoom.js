// Zooming changes the article's font size in whole pixels within fixed bounds.
import { page } from './page-state.js';
import { scheduleSettingsSave } from './settings.js';
import { applyTypography } from './typography.js';

export const MIN_FONT_SIZE = 12;
export const MAX_FONT_SIZE = 28;
const DEFAULT_FONT_SIZE = 16;

export function clampFontSize(size) {
  return Math.min(MAX_FONT_SIZE, Math.max(MIN_FONT_SIZE, size));
}

function setFontSize(size) {
  page.settings.fontSize = size;
  applyTypography();
  scheduleSettingsSave();
}

export function zoomBy(delta) {
  setFontSize(clampFontSize(page.settings.fontSize + delta));
}

export function resetZoom() {
  setFontSize(DEFAULT_FONT_SIZE);
}
