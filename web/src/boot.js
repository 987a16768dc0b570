import { installAboutOverlay } from './about.js';
import { dropRequestsAhead, requestAhead } from './api.js';
import { requestWindowClose } from './close-request.js';
import { updateDocumentButtons } from './document-buttons.js';
import { documentUrl, openDocument, showEmptyState } from './document-view.js';
import { installColumnWidths } from './column-widths.js';
import { byId } from './dom.js';
import { installEditor } from './editor-page.js';
import { installErrorOverlay } from './error-overlay.js';
import { installDocumentExport } from './export-document.js';
import { installFileTree, openFolder } from './file-tree.js';
import { installDocumentView } from './install-document-view.js';
import { connectLiveReload } from './live-reload.js';
import { registerMenuAction } from './menu-actions.js';
import { installNativeGlobals, postNative } from './native.js';
import { requestOpen, showOpenDialog } from './open-request.js';
import { installPageContextMenu } from './page-context-menu.js';
import { installPageControls } from './page-controls.js';
import { page } from './page-state.js';
import { positionUrl } from './reading-position.js';
import { loadSettings, scheduleSettingsSave } from './settings.js';
import { applyShortcutLabels } from './shortcuts.js';
import { startParams } from './start-params.js';
import { closeActiveTabOrWindow } from './tab-bar.js';
import { applyTheme } from './theme.js';
import { applyTypography } from './typography.js';
import { installUnsavedDialog } from './unsaved-dialog.js';

function installOpenButtons() {
  byId('btn-open').addEventListener('click', () => requestOpen());
  // The welcome screen has nothing unsaved to ask about.
  byId('welcome-open').addEventListener('click', showOpenDialog);
}

// Retry reopens what the user was looking at, else what the page was started with.
function retryDocument() {
  openDocument(page.doc?.path ?? startParams().file ?? undefined);
}

// The requests every start makes, sent together rather than one after another. A folder is
// listed before its document is opened, and the document's address names the folder's root as
// the listing found it: only a lone file can be asked for this early.
function sendStartRequests({ file, anchor, folder }) {
  requestAhead('/api/config');
  if (file && !folder) {
    requestAhead(documentUrl(file, anchor ?? undefined));
    if (!anchor) requestAhead(positionUrl(file));
  }
}

// Runs once at load; an error escaping it is shown in the error overlay, whose buttons keep the
// page usable.
export async function bootPage() {
  const start = startParams();
  sendStartRequests(start);
  try {
    await startPage(start);
  } finally {
    dropRequestsAhead();
  }
  connectLiveReload();
}

async function startPage({ file, anchor, folder }) {
  applyShortcutLabels(document);

  page.settings = await loadSettings();
  // The page always starts in preview; the stored record is corrected to match.
  if (page.settings.viewMode !== 'preview') {
    page.settings.viewMode = 'preview';
    scheduleSettingsSave();
  }
  applyTheme();
  applyTypography();
  installColumnWidths();

  installErrorOverlay({ retry: retryDocument, openOther: requestOpen });
  installUnsavedDialog();
  installAboutOverlay();
  installOpenButtons();
  installDocumentView();
  installPageControls();
  installFileTree();
  installEditor();
  installPageContextMenu();
  installDocumentExport();
  registerMenuAction('file-close', closeActiveTabOrWindow);
  updateDocumentButtons();

  installNativeGlobals({ requestWindowClose });
  postNative('clean');

  if (file) {
    // The folder's path goes with the document's request, so the folder comes first.
    if (folder) await openFolder(folder);
    await openDocument(file, anchor ?? undefined);
  } else {
    // The welcome screen is drawn while the folder is listed, not after it.
    showEmptyState();
    if (folder) await openFolder(folder);
  }
}
