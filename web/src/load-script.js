// One promise per URL for the page's lifetime: a bundle is fetched once, and a failed load is
// not retried (the formulas and diagrams simply stay as source text).
const loads = new Map();

export function loadScriptOnce(url) {
  if (!loads.has(url)) {
    loads.set(url, new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.async = true;
      script.src = url;
      script.onload = () => resolve();
      script.onerror = () => reject(new Error(`failed to load ${url}`));
      document.head.append(script);
    }));
  }
  return loads.get(url);
}
