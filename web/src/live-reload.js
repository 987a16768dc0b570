import { apiRequest } from './api.js';
import { showDocument } from './document-view.js';
import { showError } from './error-overlay.js';
import { page } from './page-state.js';
import { startParams } from './start-params.js';

async function reloadCurrent() {
  if (!page.doc || page.editor?.isDirty()) return;
  try {
    const record = await apiRequest('/api/document');
    // Compared when the answer arrives: a slower, older answer never replaces a newer view.
    if (page.doc && !page.editor?.isDirty() && record.version > page.doc.version) showDocument(record);
  } catch {
    // The next change event tries again; a vanished file comes as its own error event.
  }
}

function errorMessage(data) {
  try {
    const message = JSON.parse(data)?.message;
    if (typeof message === 'string') return message;
  } catch {
    // Not JSON: show the text as it came.
  }
  return data;
}

// An error about a file the page has since moved away from (renamed, moved, sent to the 回收站
// from the tree) is stale: then the welcome screen shows, or the service's current document
// reads fine as the one on show.
async function showDocumentError(text) {
  const shown = page.doc;
  if (!shown) return;
  try {
    const record = await apiRequest('/api/document');
    if (record.path === page.doc?.path) return;
  } catch {
    // Unreadable indeed: the error stands.
  }
  if (page.doc === shown) showError(text || '文档读取失败');
}

// Kept open for the page's lifetime; the browser reconnects it by itself.
export function connectLiveReload() {
  const { token } = startParams();
  if (!page.settings.autoReload || !token) return;
  const events = new EventSource(`/events?token=${encodeURIComponent(token)}`);
  events.addEventListener('document_changed', reloadCurrent);
  events.addEventListener('document_error', (event) => {
    showDocumentError(typeof event.data === 'string' ? errorMessage(event.data) : '');
  });
}
