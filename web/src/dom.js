// Every element the page script touches is found by id; a missing one is a bug in the page
// markup, so it fails loudly instead of handing back null.
export function byId(id) {
  const element = document.getElementById(id);
  if (!element) throw new Error(`missing element #${id}`);
  return element;
}

// Text for an error that may not be an Error object (a rejected promise can carry anything).
export function errorText(error) {
  return error instanceof Error ? error.message : String(error);
}
