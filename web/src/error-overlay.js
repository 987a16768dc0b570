import { byId } from './dom.js';

export function showError(message) {
  byId('error-message').textContent = String(message);
  byId('overlay-error').hidden = false;
  byId('error-reload').focus();
}

export function hideError() {
  byId('overlay-error').hidden = true;
}

// The overlay closes only through its buttons: an error must not vanish on a stray click.
export function installErrorOverlay({ retry, openOther }) {
  byId('error-reload').addEventListener('click', () => {
    hideError();
    retry();
  });
  byId('error-open').addEventListener('click', () => {
    hideError();
    openOther();
  });
}
