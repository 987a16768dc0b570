import { startParams } from './start-params.js';

export class ApiError extends Error {
  constructor(status, message) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
  }
}

// The token goes on every call, even when empty, so the service answers with its own error.
export function withToken(url) {
  const separator = url.includes('?') ? '&' : '?';
  return `${url}${separator}token=${encodeURIComponent(startParams().token)}`;
}

async function errorMessage(response) {
  try {
    const body = await response.json();
    if (body && typeof body.error === 'string') return body.error;
  } catch {
    // Not JSON: the status line is all there is to say.
  }
  return `HTTP ${response.status}`;
}

export async function apiRequest(url, init) {
  const response = await fetch(withToken(url), init);
  if (!response.ok) throw new ApiError(response.status, await errorMessage(response));
  return response.json();
}

export function postJson(url, body) {
  return apiRequest(url, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body ?? {}),
  });
}
