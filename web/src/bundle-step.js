import { loadScriptOnce } from './load-script.js';
import { InViewFirst } from './render-in-view-first.js';

// One enhancement that needs a lazily loaded bundle (formulas, diagrams). `start(root)` replaces
// whatever the previous document left running; `add(root)` takes in more of the same document
// as it arrives.
export function bundleStep({ selector, bundleUrl, prepare = () => {}, renderBatch }) {
  let renderer = null;
  let ready = Promise.resolve();

  function add(root) {
    const elements = [...root.querySelectorAll(selector)];
    if (!elements.length) return;
    prepare(elements);
    const mine = renderer;
    ready = ready
      .then(() => loadScriptOnce(bundleUrl))
      .then(() => mine.add(elements), () => {
        // The source text stays readable; there is nothing more useful to say.
      });
  }

  function start(root) {
    renderer?.cancel();
    renderer = new InViewFirst(renderBatch);
    ready = Promise.resolve();
    add(root);
  }

  return { start, add };
}
