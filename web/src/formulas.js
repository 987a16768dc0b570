import { bundleStep } from './bundle-step.js';

function renderFormula(element) {
  const source = element.textContent;
  try {
    window.__sorvelMath.render(element, element.classList.contains('math-display'));
  } catch {
    element.textContent = source;
    element.classList.add('math-error');
    element.title = '公式渲染失败（原文已保留）';
  }
}

export const formulaStep = bundleStep({
  selector: '.math-inline, .math-display',
  bundleUrl: '/assets/math.js',
  renderBatch(elements) {
    for (const element of elements) renderFormula(element);
  },
});
