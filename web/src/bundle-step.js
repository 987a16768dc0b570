import { loadScriptOnce } from './load-script.js';
import { InViewFirst } from './render-in-view-first.js';

// One enhancement that needs a lazily loaded bundle (formulas, diagrams). `start(root)` replaces
// whatever the previous document left running and takes the elements under `root` one by one;
// `addGroup(element)` takes one new element of the article as one unit; `addBox(box)` takes a
// later box of a large document, whose elements are rendered once the browser renders the box;
// `finish()` renders whatever is still waiting and settles when all is done.
export function bundleStep({ selector, bundleUrl, prepare = () => {}, renderBatch }) {
  let renderer = null;
  let ready = Promise.resolve();

  const within = (root) => [...root.querySelectorAll(selector)];

  // `register(renderer)` hands the units to the renderer once the bundle is in.
  function queue(elements, register) {
    if (!elements.length) return;
    prepare(elements);
    const mine = renderer;
    ready = ready
      .then(() => loadScriptOnce(bundleUrl))
      .then(() => register(mine), () => {
        // The source text stays readable; there is nothing more useful to say.
      });
  }

  function start(root) {
    renderer?.cancel();
    // A unit is either one element or a box standing for the elements inside it.
    renderer = new InViewFirst(renderBatch, (unit) => (unit.matches(selector) ? [unit] : within(unit)));
    ready = Promise.resolve();
    const elements = within(root);
    queue(elements, (mine) => mine.add(elements));
  }

  function addGroup(element) {
    queue(element.matches(selector) ? [element] : within(element), (mine) => mine.add([element]));
  }

  function addBox(box) {
    queue(within(box), (mine) => mine.addBox(box));
  }

  async function finish() {
    await ready;
    await renderer?.finish();
  }

  return { start, addGroup, addBox, finish };
}
