import { byId } from './dom.js';

// A click closes an overlay only when both the press and the release hit its backdrop, so a
// text selection dragged out of the card does not dismiss the dialog.
export function onBackdropClick(overlay, handler) {
  let pressedOnBackdrop = false;
  overlay.addEventListener('pointerdown', (event) => {
    pressedOnBackdrop = event.target === overlay;
  });
  overlay.addEventListener('click', (event) => {
    if (pressedOnBackdrop && event.target === overlay) handler();
    pressedOnBackdrop = false;
  });
}

// Wires the usual ways out of an overlay: its close button and a click on its backdrop.
export function installOverlayClose(overlayId, closeButtonId) {
  const overlay = byId(overlayId);
  const close = () => {
    overlay.hidden = true;
  };
  byId(closeButtonId).addEventListener('click', close);
  onBackdropClick(overlay, close);
}
