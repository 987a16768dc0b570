import { byId } from './dom.js';
import { page } from './page-state.js';

const DOCUMENT_BUTTONS = [
  'btn-view-preview',
  'btn-view-split',
  'btn-view-edit',
  'btn-search',
  'btn-toc',
  'btn-export',
  'btn-save',
];

export function updateDocumentButtons() {
  const open = page.doc !== null;
  for (const id of DOCUMENT_BUTTONS) byId(id).disabled = !open;
}
