import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, describe, test } from 'node:test';

// The client reads the token from the page's own address.
globalThis.window = { location: { search: '?token=a%20b%2Bc&file=%2Ftmp%2Fx.md' } };
const { ApiError, NO_ANSWER, apiRequest, postJson, withToken } = await import('../src/api.js');

let server;
let base;
const seen = [];

// Each path answers with a fixed status and body so the client's handling can be checked.
const ANSWERS = {
  '/ok': [200, 'application/json', '{"value":1}'],
  '/error-json': [409, 'application/json', '{"error":"file changed on disk: /x.md"}'],
  '/error-text': [500, 'text/plain', 'internal failure'],
  '/error-no-field': [404, 'application/json', '{"message":"nope"}'],
  '/error-number': [400, 'application/json', '{"error":42}'],
  '/ok-not-json': [200, 'text/html', '<html>'],
};

before(async () => {
  server = http.createServer((request, response) => {
    let body = '';
    request.on('data', (chunk) => { body += chunk; });
    request.on('end', () => {
      seen.push({ method: request.method, url: request.url, type: request.headers['content-type'], body });
      const [status, type, text] = ANSWERS[new URL(request.url, 'http://x').pathname];
      response.writeHead(status, { 'content-type': type });
      response.end(text);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}`;
});

after(() => server.close());

describe('withToken', () => {
  test('joins with ? or & and encodes the token', () => {
    assert.equal(withToken('/api/config'), '/api/config?token=a%20b%2Bc');
    assert.equal(withToken('/api/tree?path=%2Fx'), '/api/tree?path=%2Fx&token=a%20b%2Bc');
  });
});

describe('apiRequest', () => {
  test('returns the parsed body and sends the token', async () => {
    assert.deepEqual(await apiRequest(`${base}/ok`), { value: 1 });
    assert.equal(seen.at(-1).url, '/ok?token=a%20b%2Bc');
  });

  test('failures become ApiError with the service text or the status line', async () => {
    const cases = [
      ['/error-json', 409, 'file changed on disk: /x.md'],
      ['/error-text', 500, 'HTTP 500'],
      ['/error-no-field', 404, 'HTTP 404'],
      ['/error-number', 400, 'HTTP 400'],
    ];
    for (const [path, status, message] of cases) {
      await assert.rejects(apiRequest(`${base}${path}`), (error) => {
        assert.ok(error instanceof ApiError, path);
        assert.equal(error.name, 'ApiError');
        assert.equal(error.status, status, path);
        assert.equal(error.message, message, path);
        return true;
      });
    }
  });

  test('a service that is not running becomes an ApiError that says so', async () => {
    const stopped = http.createServer();
    await new Promise((resolve) => stopped.listen(0, '127.0.0.1', resolve));
    const { port } = stopped.address();
    await new Promise((resolve) => stopped.close(resolve));
    await assert.rejects(apiRequest(`http://127.0.0.1:${port}/api/config`), (error) => {
      assert.ok(error instanceof ApiError);
      assert.equal(error.status, NO_ANSWER);
      assert.match(error.message, /^无法连接到 sorvel 服务/);
      return true;
    });
  });

  test('a request the caller aborts stays an abort, not a connection failure', async () => {
    const controller = new AbortController();
    controller.abort();
    await assert.rejects(apiRequest(`${base}/ok`, { signal: controller.signal }), { name: 'AbortError' });
  });

  test('a success that is not JSON rejects with the parser error', async () => {
    await assert.rejects(apiRequest(`${base}/ok-not-json`), SyntaxError);
  });
});

describe('postJson', () => {
  test('posts JSON, an empty object when no body is given', async () => {
    await postJson(`${base}/ok`, { path: '/a b.md', force: false });
    assert.deepEqual(seen.at(-1), {
      method: 'POST',
      url: '/ok?token=a%20b%2Bc',
      type: 'application/json',
      body: '{"path":"/a b.md","force":false}',
    });
    await postJson(`${base}/ok`);
    assert.equal(seen.at(-1).body, '{}');
  });
});
