// Images in the article zoom on click and show a box when they cannot load. The handlers sit on
// the article (a load error does not bubble, but it can be caught on the way down), so a
// document with thousands of images adds two listeners, not thousands; each image is marked so
// that a later pass over the same HTML knows it was seen. Images are marked before they enter
// the page, so no load can fail before its image is marked.

export function decorateImages(article) {
  for (const image of article.querySelectorAll('img:not([data-sorvel-decorated])')) {
    image.setAttribute('data-sorvel-decorated', '1');
  }
}

export function installImageHandlers(article) {
  article.addEventListener('error', (event) => {
    const image = event.target;
    if (image instanceof HTMLImageElement && image.hasAttribute('data-sorvel-decorated')) image.classList.add('img-broken');
  }, true);
  article.addEventListener('click', (event) => {
    const image = event.target;
    if (!(image instanceof HTMLImageElement) || !image.hasAttribute('data-sorvel-decorated')) return;
    if (!image.classList.contains('img-broken')) image.classList.toggle('img-zoom');
  });
}
