import { dispatchMenuAction } from './menu-actions.js';

// The desktop window gives the page a message channel; a plain browser does not.
export function hasNativeShell() {
  return Boolean(window.ipc);
}

// Messages to the desktop shell. In a plain browser there is no shell and they go nowhere.
export function postNative(message) {
  window.ipc?.postMessage(message);
}

// What the shell calls by name: the window's close button and the application menu.
export function installNativeGlobals({ requestWindowClose }) {
  window.__sorvelNativeClose = () => {
    requestWindowClose();
  };
  window.__sorvelMenuAction = (id) => {
    dispatchMenuAction(String(id));
  };
}
