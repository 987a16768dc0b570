// The start address carries the access token and what to open first; it is read once.

export function readStartParams(search) {
  const query = new URLSearchParams(search);
  const optional = (name) => {
    const value = query.get(name);
    return value === null || value === '' ? null : value;
  };
  return {
    token: query.get('token') ?? '',
    file: optional('file'),
    anchor: optional('anchor'),
    folder: optional('folder'),
  };
}

let cached = null;

export function startParams() {
  cached ??= readStartParams(window.location.search);
  return cached;
}
