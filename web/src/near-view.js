// Observer options for "near the view", half a view above and below it. The document scrolls
// inside `main` (or the article), and a root margin alone only widens the window's own edges;
// the scroll margin widens the scrollers' edges too, where the browser knows it.
export const NEAR_VIEW = { rootMargin: '50% 0px', scrollMargin: '50% 0px' };
