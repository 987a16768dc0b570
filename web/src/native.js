// Messages to the desktop shell. In a plain browser there is no shell and they go nowhere.
export function postNative(message) {
  window.ipc?.postMessage(message);
}
