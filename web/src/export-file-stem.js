// The file name an exported document is offered under: its title, else its file name, made safe
// for every file system the file may be copied to.
const UNSAFE_CHARACTERS = /[/\\:*?"<>| ]/g;
const EDGE_DOTS_AND_SPACE = /^[.\s]+|[.\s]+$/g;
const NOTHING_LEFT = /^[_\s]*$/;
const MAX_STEM_LENGTH = 80;

function fileNameWithoutExtension(path) {
  const name = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

export function exportFileStem(title, path) {
  const trimmed = (title ?? '').trim();
  const base = trimmed !== '' ? trimmed : path ? fileNameWithoutExtension(path) : '';
  const stem = base.replace(UNSAFE_CHARACTERS, '_').replace(EDGE_DOTS_AND_SPACE, '');
  // Cut by characters, not UTF-16 units, so a CJK supplement or emoji is never split in half.
  return NOTHING_LEFT.test(stem) ? 'untitled' : Array.from(stem).slice(0, MAX_STEM_LENGTH).join('');
}
