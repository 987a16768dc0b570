import { loadScriptOnce } from './load-script.js';
import { InViewFirst } from './render-in-view-first.js';

// One enhancement that needs a lazily loaded bundle (formulas, diagrams). `start(root)` replaces
// whatever the previous document left running and takes the elements under `root` one by one;
// `addGroup(box)` takes a later piece of a large document, or one new element, as one unit, so
// that the browser watches a few hundred boxes rather than tens of thousands of formulas.
export function bundleStep({ selector, bundleUrl, prepare = () => {}, renderBatch }) {
  let renderer = null;
  let ready = Promise.resolve();

  const within = (root) => [...root.querySelectorAll(selector)];

  function queue(units, elements) {
    if (!elements.length) return;
    prepare(elements);
    const mine = renderer;
    ready = ready
      .then(() => loadScriptOnce(bundleUrl))
      .then(() => mine.add(units), () => {
        // The source text stays readable; there is nothing more useful to say.
      });
  }

  function start(root) {
    renderer?.cancel();
    // A unit is either one element or a box standing for the elements inside it.
    renderer = new InViewFirst(renderBatch, (unit) => (unit.matches(selector) ? [unit] : within(unit)));
    ready = Promise.resolve();
    const elements = within(root);
    queue(elements, elements);
  }

  function addGroup(box) {
    queue([box], box.matches(selector) ? [box] : within(box));
  }

  return { start, addGroup };
}
