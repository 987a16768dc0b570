import { loadScriptOnce } from './load-script.js';
import { renderInViewFirst } from './render-in-view-first.js';

// One enhancement that needs a lazily loaded bundle (formulas, diagrams). Each call replaces the
// previous one's work: its elements left the article with the HTML they belonged to.
export function bundleStep({ selector, bundleUrl, prepare = () => {}, renderBatch }) {
  let generation = 0;
  let running = null;
  return async function run(root) {
    const mine = ++generation;
    running?.cancel();
    running = null;
    const elements = [...root.querySelectorAll(selector)];
    if (!elements.length) return;
    prepare(elements);
    try {
      await loadScriptOnce(bundleUrl);
    } catch {
      return; // the source text stays readable; there is nothing more useful to say
    }
    if (mine !== generation) return;
    running = renderInViewFirst(elements, renderBatch);
  };
}
