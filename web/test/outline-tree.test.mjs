import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { ancestorIds, buildOutlineTree } from '../src/outline-tree.js';

// Writes a tree as "id(child child)" so each case reads as its expected shape.
function shape(nodes) {
  return nodes.map((n) => (n.children.length ? `${n.entry.id}(${shape(n.children)})` : n.entry.id)).join(' ');
}

const entries = (spec) => spec.split(' ').filter(Boolean).map((item) => {
  const [id, level] = item.split(':');
  return { id, level: Number(level), text: id };
});

describe('outline tree', () => {
  const cases = [
    ['no headings', '', ''],
    ['one heading', 'a:1', 'a'],
    ['siblings of one level', 'a:2 b:2 c:2', 'a b c'],
    ['deeper levels nest', 'a:1 b:2 c:3', 'a(b(c))'],
    ['a skipped level nests under the nearest smaller one', 'a:1 b:3 c:2', 'a(b c)'],
    ['a shallower heading closes every deeper branch', 'a:1 b:2 c:3 d:1', 'a(b(c)) d'],
    ['a document starting below level 1', 'a:3 b:2 c:3', 'a b(c)'],
    ['equal levels after deeper ones are siblings of their own level', 'a:1 b:2 c:4 d:3 e:2', 'a(b(c d) e)'],
    ['level 6 under level 1', 'a:1 b:6 c:6', 'a(b c)'],
  ];
  for (const [name, spec, expected] of cases) {
    test(name, () => assert.equal(shape(buildOutlineTree(entries(spec))), expected));
  }

  test('keeps the entries themselves, in document order', () => {
    const list = entries('a:1 b:2 c:2');
    const [root] = buildOutlineTree(list);
    assert.equal(root.entry, list[0]);
    assert.deepEqual(root.children.map((n) => n.entry), list.slice(1));
  });
});

describe('ancestors of a node', () => {
  const roots = buildOutlineTree(entries('a:1 b:2 c:4 d:3 e:1 f:2'));
  const find = (id, nodes = roots) => {
    for (const node of nodes) {
      if (node.entry.id === id) return node;
      const inner = find(id, node.children);
      if (inner) return inner;
    }
    return null;
  };
  const cases = [
    ['a root has none', 'a', []],
    ['a child names its parent', 'b', ['a']],
    ['a deep node names all, nearest first', 'c', ['b', 'a']],
    ['a sibling of a deeper node shares its parents', 'd', ['b', 'a']],
    ['a node under a later root names that root', 'f', ['e']],
  ];
  for (const [name, id, expected] of cases) {
    test(name, () => assert.deepEqual(ancestorIds(find(id)), expected));
  }
});
