// The fetchPdf step, run through the real dispatcher on a portal page against
// fixture answers: PDFs, HTTP errors, login pages and pages that lead to the PDF.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite } from './harness.mjs';

const env = browserSuite();

const NOT_FOUND = "PDF not found (wrong number, or not this exporter's EXP)";

// A PDF of size bytes whose body runs through every byte value.
function pdfBytes(size) {
  const bytes = Buffer.alloc(size);
  bytes.write('%PDF-1.7\n', 'latin1');
  for (let i = 9; i < size; i++) bytes[i] = (i * 37) % 256;
  return bytes;
}

// Answers that count their requests; the PDF may be kept by the browser's cache for an hour.
function pdfAnswer(bytes, hits = []) {
  return (req, res) => {
    hits.push(req.url);
    res.writeHead(200, { 'content-type': 'application/pdf', 'cache-control': 'max-age=3600' });
    res.end(bytes);
  };
}

function htmlAnswer(html, hits = []) {
  return (req, res) => {
    hits.push(req.url);
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(`<!doctype html><html><body>${html}</body></html>`);
  };
}

let siteCount = 0;

// Serves the fixtures of routes under a fresh folder and opens a portal page
// there; relative links resolve inside that folder.
async function openSite(routes) {
  siteCount += 1;
  const dir = `/ords/pdf${siteCount}/`;
  for (const [name, answer] of Object.entries(routes)) env.portal.page(dir + name, answer);
  const { page, host } = await env.open(env.portal.page(dir + 'f', '<!doctype html><p>EXP list</p>'));
  await page.waitForLoadState('load');
  return { page, host, dir };
}

let stepId = 0;

async function fetchPdf(page, host, url) {
  const id = ++stepId;
  await page.evaluate(([i, u]) => window.__FORMIQA.run(i, 'fetchPdf', { url: u }), [id, url]);
  const { t, id: got, ...outcome } = await host.waitFor('step', (m) => m.id === id, 10000);
  return outcome;
}

function decoded(outcome) {
  assert.equal(outcome.ok, true, `fetchPdf failed: ${outcome.e}`);
  return Buffer.from(outcome.v, 'base64');
}

test('a PDF answer comes back as Base64 of the same bytes, fetched afresh each time', async () => {
  for (const size of [1200, 100000]) {
    const bytes = pdfBytes(size);
    const hits = [];
    const { page, host, dir } = await openSite({ doc: pdfAnswer(bytes, hits) });
    const query = 'doc?P482_EXP_NO=000000070000422026';
    for (const url of [query, `http://${env.portal.host}${dir}${query}`]) {
      const outcome = await fetchPdf(page, host, url);
      assert.ok(decoded(outcome).equals(bytes), `${size} bytes from ${url}`);
    }
    assert.deepEqual(hits, [dir + query, dir + query]);
  }
});

test('a page that embeds, refreshes or sends the browser on to the PDF is followed', async () => {
  const bytes = pdfBytes(5000);
  // Answers the PDF only when both query items arrived, as APEX needs them.
  const showBoth = (req, res) => {
    const query = new URL(req.url, 'http://x').searchParams;
    if (query.get('p_flow_id') === '112' && query.get('p_request') === 'PRINT') return pdfAnswer(bytes)(req, res);
    res.writeHead(400, { 'content-type': 'text/plain' });
    res.end('missing items');
  };
  const cases = [
    {
      name: 'iframe whose src holds &amp;',
      routes: { p482: htmlAnswer('<iframe id="pdf" src="show?p_flow_id=112&amp;p_request=PRINT" width="100%"></iframe>'), show: showBoth },
    },
    {
      name: 'meta refresh',
      routes: { p482: htmlAnswer('<meta http-equiv="Refresh" content="0;url=doc"><p>Loading</p>'), doc: pdfAnswer(bytes) },
    },
    {
      name: 'meta refresh with a quoted address holding &amp;',
      routes: { p482: htmlAnswer(`<meta http-equiv="refresh" content="0; URL='show?p_flow_id=112&amp;p_request=PRINT'">`), show: showBoth },
    },
    {
      name: 'three hops: script, object, embed',
      routes: {
        p482: htmlAnswer('<script>window.location.href = "hop1";</script>'),
        hop1: htmlAnswer('<object type="application/pdf" data="hop2"></object>'),
        hop2: htmlAnswer('<embed type="application/pdf" src="doc">'),
        doc: pdfAnswer(bytes),
      },
    },
    {
      name: 'a page 482 that mentions a login',
      routes: { p482: htmlAnswer('<form id="P482_FORM"><a href="logout">Login as another user</a><iframe src="doc"></iframe></form>'), doc: pdfAnswer(bytes) },
    },
  ];
  for (const c of cases) {
    const { page, host } = await openSite(c.routes);
    assert.ok(decoded(await fetchPdf(page, host, 'p482')).equals(bytes), c.name);
  }
});

test('fetchPdf fails with the reason when no PDF comes back', async () => {
  const bytes = pdfBytes(100);
  const cases = [
    { name: 'missing page', routes: {}, want: 'HTTP 404' },
    {
      name: 'server error',
      routes: { p482: (req, res) => { res.writeHead(503); res.end(); } },
      want: 'HTTP 503',
    },
    { name: 'an embedded address that is missing', routes: { p482: htmlAnswer('<iframe src="gone"></iframe>') }, want: 'HTTP 404' },
    {
      name: 'login page',
      routes: { p482: htmlAnswer('<form><input name="P101_USERNAME"><input type=password name="P101_PASSWORD"><iframe src="doc"></iframe></form>'), doc: pdfAnswer(bytes) },
      want: 'SESSION',
      code: 'sessionEnded',
    },
    {
      name: 'session expired notice',
      routes: { p482: htmlAnswer('<p>Your session has expired.</p><iframe src="doc"></iframe>'), doc: pdfAnswer(bytes) },
      want: 'SESSION',
      code: 'sessionEnded',
    },
    { name: 'HTML without links', routes: { p482: htmlAnswer('<p>No data found.</p>') }, want: NOT_FOUND },
  ];
  for (const c of cases) {
    const { page, host } = await openSite(c.routes);
    const failure = c.code ? { ok: false, e: c.want, code: c.code } : { ok: false, e: c.want };
    assert.deepEqual(await fetchPdf(page, host, 'p482'), failure, c.name);
  }
});

test('no more than three links are followed', async () => {
  const hits = [];
  const { page, host, dir } = await openSite({
    p482: htmlAnswer('<meta http-equiv="refresh" content="0;url=hop1">', hits),
    hop1: htmlAnswer('<iframe src="hop2"></iframe>', hits),
    hop2: htmlAnswer('<iframe src="hop3"></iframe>', hits),
    hop3: htmlAnswer('<iframe src="doc"></iframe>', hits),
    doc: pdfAnswer(pdfBytes(100), hits),
  });
  assert.deepEqual(await fetchPdf(page, host, 'p482'), { ok: false, e: NOT_FOUND });
  assert.deepEqual(hits, ['p482', 'hop1', 'hop2', 'hop3'].map((p) => dir + p));
});
