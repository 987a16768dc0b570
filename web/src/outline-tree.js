// The outline's shape, from the flat list of headings the service sends.

// Each entry nests under the nearest earlier entry of a smaller level, so a level-3 heading
// right after a level-1 heading is its child. Nodes know their parent for branch expansion.
export function buildOutlineTree(entries) {
  const roots = [];
  const stack = [];
  for (const entry of entries) {
    while (stack.length && stack.at(-1).entry.level >= entry.level) stack.pop();
    const parent = stack.at(-1) ?? null;
    const node = { entry, parent, children: [] };
    (parent ? parent.children : roots).push(node);
    stack.push(node);
  }
  return roots;
}

// The ids of a node's ancestors, nearest first.
export function ancestorIds(node) {
  const ids = [];
  for (let up = node.parent; up; up = up.parent) ids.push(up.entry.id);
  return ids;
}
