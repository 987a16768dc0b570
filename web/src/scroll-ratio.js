// A reading position as a fraction of the scrollable range, so it survives a change of window
// size or font size.

export function scrollRatio(offset, scrollHeight, clientHeight) {
  const range = scrollHeight - clientHeight;
  if (!(range > 0)) return 0;
  return Math.min(1, Math.max(0, offset / range));
}

export function offsetForRatio(ratio, scrollHeight, clientHeight) {
  const range = scrollHeight - clientHeight;
  if (!(range > 0) || !Number.isFinite(ratio)) return 0;
  return Math.min(1, Math.max(0, ratio)) * range;
}
