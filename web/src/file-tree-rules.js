// The file tree's pure rules: which rows a filter keeps, which icon a file gets, where a paste
// lands and whether it may, and how much of a name a rename preselects.

const CODE_EXTENSIONS = new Set(
  ('rs py js jsx mjs cjs ts tsx c h cpp hpp cc go java kt swift rb php sh bash zsh fish lua sql scala hs ex exs ' +
    'erl clj dart vue svelte astro json toml yaml yml xml html htm css scss less makefile mk gradle cmake lock').split(' '),
);
const IMAGE_EXTENSIONS = new Set('png jpg jpeg gif svg webp ico bmp tiff avif'.split(' '));

// "md" keeps Markdown files and the folders that hold some; "all" keeps everything. Folders
// that keep all their children are answered as they are, so an unfiltered tree is not copied.
export function filterTree(node, filter) {
  if (filter === 'all') return node;
  const children = [];
  let changed = false;
  for (const child of node.children) {
    const kept = child.type === 'dir' ? filterTree(child, filter) : child.isMarkdown ? child : null;
    const keep = kept !== null && (kept.type !== 'dir' || kept.children.length > 0);
    if (keep) children.push(kept);
    if (!keep || kept !== child) changed = true;
  }
  return changed ? { ...node, children } : node;
}

export function fileIconKind(file) {
  if (file.isMarkdown) return 'ft-md';
  const dot = file.name.lastIndexOf('.');
  const extension = dot < 0 ? '' : file.name.slice(dot + 1).toLowerCase();
  if (CODE_EXTENSIONS.has(extension)) return 'ft-code';
  if (IMAGE_EXTENSIONS.has(extension)) return 'ft-img';
  return 'ft-doc';
}

function lastSeparator(path) {
  return Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
}

// The folder a path lies in, or null for a path directly under the file-system root.
export function parentPath(path) {
  const at = lastSeparator(path);
  return at > 0 ? path.slice(0, at) : null;
}

export function baseName(path) {
  return path.slice(lastSeparator(path) + 1);
}

export function isInside(path, folder) {
  return path.startsWith(`${folder}/`) || path.startsWith(`${folder}\\`);
}

// A path seen after `from` became `to`: itself, or a path below it, moved along.
export function followMove(path, from, to) {
  if (path === from) return to;
  return isInside(path, from) ? to + path.slice(from.length) : path;
}

// Whether the clipboard may be pasted into folder `target`: never into itself, a folder never
// into its own subtree, and a cut item never back into the folder it already lies in.
export function canPaste(clipboard, target) {
  if (!clipboard || !target) return false;
  if (clipboard.path === target) return false;
  if (clipboard.isDir && isInside(target, clipboard.path)) return false;
  if (clipboard.mode === 'cut' && parentPath(clipboard.path) === target) return false;
  return true;
}

// The part of a name a rename preselects: up to the last "." unless the name starts with it.
export function renameSelection(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? [0, dot] : [0, name.length];
}
