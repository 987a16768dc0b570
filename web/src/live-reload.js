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

// Kept open for the page's lifetime; the browser reconnects it by itself.
export function connectLiveReload() {
  const { token } = startParams();
  if (!page.settings.autoReload || !token) return;
  const events = new EventSource(`/events?token=${encodeURIComponent(token)}`);
  events.addEventListener('document_changed', reloadCurrent);
  events.addEventListener('document_error', (event) => {
    const text = typeof event.data === 'string' ? errorMessage(event.data) : '';
    showError(text || '文档读取失败');
  });
}
