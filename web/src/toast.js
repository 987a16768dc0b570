const TOAST_LIFETIME_MS = 6000;

let host = null;

function toastHost() {
  if (!host) {
    host = document.createElement('div');
    host.id = 'toast-host';
    host.className = 'toast-host';
    host.setAttribute('aria-live', 'polite');
    document.body.append(host);
  }
  return host;
}

// Error toasts stay until clicked: the user must have had the chance to read them.
export function showToast(message, isError = false) {
  const toast = document.createElement('div');
  toast.className = isError ? 'toast toast-error' : 'toast';
  toast.setAttribute('role', isError ? 'alert' : 'status');
  toast.textContent = message;
  toast.title = message;
  const remove = () => toast.remove();
  toast.addEventListener('click', remove);
  if (!isError) setTimeout(remove, TOAST_LIFETIME_MS);
  toastHost().append(toast);
  return toast;
}
