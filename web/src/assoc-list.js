// The settings panel's file-association list: what the service reports for each extension, and
// switching an extension over to sorvel or back.
import { ApiError, apiRequest, postJson } from './api.js';
import { byId, errorText } from './dom.js';
import { isMac } from './platform.js';
import { showToast } from './toast.js';

const UNSUPPORTED_NOTE = '（当前平台不支持，仅 macOS / Windows 可用）';
const PLATFORM_TEXTS = {
  mac: {
    note: '（macOS：系统可能要求在 Finder 「打开方式」选一次以建立 user override）',
    hint: '若关联后仍被其他应用接管：在 Finder 右键任一 .md 文件 → 显示简介 → 「打开方式」选 sorvel，再点「全部更改…」即可。',
  },
  linux: {
    note: '（Linux：设为桌面项 sorvel.desktop 对应文件类型的默认应用，立即生效）',
    hint: '若关联后双击 .md 没有打开 sorvel：在系统文件管理器中右键文件 → 「打开方式」选 sorvel → 设为默认。',
  },
};

export function assocHandlerText(entry) {
  if (entry.associated) return '由 sorvel 打开';
  const handler = typeof entry.currentHandler === 'string' ? entry.currentHandler.trim() : '';
  return `当前默认：${handler || '未知应用'}`;
}

let lastState = null;
let busy = false;

function mutedLine(text) {
  const line = document.createElement('p');
  line.textContent = text;
  return line;
}

function assocRow(entry) {
  const row = document.createElement('label');
  row.className = 'assoc-row';
  const box = document.createElement('input');
  box.type = 'checkbox';
  box.checked = Boolean(entry.associated);
  box.disabled = !entry.supported;
  box.addEventListener('change', () => toggleAssociation(entry.ext, box));
  const ext = document.createElement('span');
  ext.className = 'assoc-ext';
  ext.textContent = `.${entry.ext}`;
  const handler = document.createElement('span');
  handler.className = 'assoc-handler';
  handler.textContent = assocHandlerText(entry);
  row.append(box, ext, handler);
  // Why a row switches with others (one MIME type) or cannot switch at all (no MIME type).
  if (typeof entry.note === 'string' && entry.note) {
    const note = document.createElement('span');
    note.className = 'assoc-note';
    note.textContent = entry.note;
    row.append(note);
  }
  return row;
}

function renderState(state) {
  const list = byId('assoc-list');
  const hint = byId('assoc-hint');
  list.replaceChildren();
  if (!state.supported) {
    byId('assoc-platform-note').textContent = UNSUPPORTED_NOTE;
    hint.hidden = true;
  } else {
    const texts = isMac() ? PLATFORM_TEXTS.mac : PLATFORM_TEXTS.linux;
    byId('assoc-platform-note').textContent = texts.note;
    hint.textContent = texts.hint;
    hint.hidden = false;
  }
  for (const entry of state.exts ?? []) list.append(assocRow(entry));
}

// A service without the association endpoint answers 404: the platform has no association.
const UNSUPPORTED_STATE = { supported: false, exts: [] };

export async function refreshAssocList() {
  byId('assoc-list').replaceChildren(mutedLine('加载中…'));
  byId('assoc-platform-note').textContent = '';
  try {
    lastState = await apiRequest('/api/assoc');
  } catch (error) {
    if (error instanceof ApiError && error.status === 404) {
      lastState = UNSUPPORTED_STATE;
    } else {
      byId('assoc-list').replaceChildren(mutedLine(`关联状态加载失败：${errorText(error)}`));
      return;
    }
  }
  renderState(lastState);
}

async function toggleAssociation(ext, box) {
  const enable = box.checked;
  if (busy) {
    // One change at a time: this click is undone so the box keeps showing the truth.
    box.checked = !enable;
    return;
  }
  busy = true;
  try {
    lastState = await postJson('/api/assoc', { ext, enable });
    renderState(lastState);
    showToast(enable ? `已将 .${ext} 关联到 sorvel（取消关联时会自动恢复系统默认）` : `已取消 .${ext} 关联，恢复系统默认`);
  } catch (error) {
    const action = enable ? '关联' : '取消关联';
    showToast(`${action} .${ext} 失败：${errorText(error)}`, true);
    renderState(lastState);
  } finally {
    busy = false;
  }
}
