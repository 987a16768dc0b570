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
