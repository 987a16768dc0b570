import { startParams } from './start-params.js';

export class ApiError extends Error {
  constructor(status, message) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
  }
}

// Status of an ApiError for a request that never got an answer (the service is not running).
export const NO_ANSWER = 0;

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

// The browser's own text ("Failed to fetch") tells a reader nothing about what went wrong.
async function fetchOrExplain(url, init) {
  try {
    return await fetch(url, init);
  } catch (error) {
    if (init?.signal?.aborted) throw error;
    throw new ApiError(NO_ANSWER, `无法连接到 sorvel 服务，它可能已经退出（${error.message}）`);
  }
}

async function okResponse(url, init) {
  const response = await fetchOrExplain(withToken(url), init);
  if (!response.ok) throw new ApiError(response.status, await errorMessage(response));
  return response;
}

// Answers of GET requests sent before the code that needs them runs, by address.
const sentAhead = new Map();

// Sends a GET now; the first apiRequest for the same address takes its answer instead of asking
// again, so that requests the start makes one after another travel at the same time.
export function requestAhead(url) {
  const answer = okResponse(url).then((response) => response.json());
  // Its error reaches whoever takes it; until then it is not an unhandled one.
  answer.catch(() => {});
  sentAhead.set(url, answer);
}

// Answers nobody took are dropped: a later request must see the state of its own time.
export function dropRequestsAhead() {
  sentAhead.clear();
}

export async function apiRequest(url, init) {
  const ahead = init ? undefined : sentAhead.get(url);
  if (ahead) {
    sentAhead.delete(url);
    return ahead;
  }
  return (await okResponse(url, init)).json();
}

// The answer as text, for a caller that compares answers before parsing them.
export async function apiText(url, init) {
  return (await okResponse(url, init)).text();
}

export function postJson(url, body) {
  return apiRequest(url, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body ?? {}),
  });
}
