// The practice portal's EXP print (page 482): a PDF whose frame is sound and whose text names the EXP.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import zlib from 'node:zlib';
import {
  usePracticePortal, origin, pageUrl, isLoginPage, signIn, admin, resetPortal, submit419, filledForm
} from './portal.mjs';

usePracticePortal();

// Checks the PDF's frame (header, xref offsets, stream lengths, trailer) and answers
// the text of its Flate streams, inflated.
function inflatedStreams(bytes) {
  const pdf = bytes.toString('latin1');
  assert.match(pdf, /^%PDF-1\.\d\n/);
  const startxref = Number(pdf.match(/startxref\n(\d+)\n%%EOF\n$/)?.[1]);
  assert.equal(pdf.slice(startxref, startxref + 5), 'xref\n');
  const offsets = [...pdf.slice(startxref).matchAll(/^(\d{10}) 00000 n $/gm)].map((m) => Number(m[1]));
  assert.ok(offsets.length >= 5);
  offsets.forEach((offset, i) => assert.ok(pdf.startsWith(`${i + 1} 0 obj\n`, offset), `object ${i + 1}`));
  assert.match(pdf, new RegExp(`trailer\\n<< /Size ${offsets.length + 1} /Root 1 0 R`));
  const texts = [];
  for (const m of pdf.matchAll(/<< ([^\n]*)\/Length (\d+) >>\nstream\n/g)) {
    const start = m.index + m[0].length;
    const data = bytes.subarray(start, start + Number(m[2]));
    assert.equal(pdf.slice(start + data.length, start + data.length + 10), '\nendstream');
    if (m[1].includes('/FlateDecode')) texts.push(zlib.inflateSync(data).toString('latin1'));
  }
  return texts.join('\n');
}

// What the page script's PDF fetch takes for a login page.
const looksLikeLogin = (text) =>
  (/LOGIN|session.{0,40}(expired|invalid)/i.test(text) && !/P482/i.test(text)) || /type=["']?password/i.test(text);

async function fetchBytes(url) {
  const response = await fetch(url, { redirect: 'manual' });
  return { response, bytes: Buffer.from(await response.arrayBuffer()) };
}

test('the EXP print, page 482', async (t) => {
  await resetPortal();
  const session = await signIn();
  const year = String(new Date().getFullYear());
  await submit419(session, 'CREATE', await filledForm(session, 'LC-2026-0417', { P419_INVOICE_NO: 'KTR/2026(7)' }));
  const created = (await admin('state')).created.at(-1);
  const seed = (query) => admin(`seed-exp?${query}`, { method: 'POST' });
  const noInvoice = await seed(`ad=2859&serial=42&year=${year}`);
  const otherExporter = await seed(`ad=2859&serial=43&year=${year}&invoice=X1&user=someone`);
  const printUrl = (exp18, s = session) => `${pageUrl(482, s)}:::482:P482_EXP_NO,P482_LAST_PAGE:${exp18},92`;
  const requestsFor = async (exp18) => (await admin('state')).pdfRequests.filter((r) => r.exp18 === exp18);

  await t.test('a created EXP prints as a PDF whose content stream draws its invoice number', async () => {
    for (const url of [printUrl(created.exp18), `${pageUrl(482, session)}::NO::P482_EXP_NO,P482_LAST_PAGE:${created.exp18},92`]) {
      const { response, bytes } = await fetchBytes(url);
      assert.equal(response.status, 200);
      assert.equal(response.headers.get('content-type'), 'application/pdf');
      const text = inflatedStreams(bytes);
      assert.match(text, /\(Invoice No:\) Tj 160 0 Td \/F1 9 Tf \(KTR\/2026\\\(7\\\)\) Tj/);
      assert.match(text, new RegExp(`\\(${created.exp}\\) Tj`));
    }
  });

  await t.test('an EXP seeded without invoice prints without an Invoice No line; the history prints with one', async () => {
    assert.doesNotMatch(inflatedStreams((await fetchBytes(printUrl(noInvoice.exp18))).bytes), /Invoice No/i);
    const history = (await admin('state')).seeded[0];
    assert.match(inflatedStreams((await fetchBytes(printUrl(history.exp18))).bytes), new RegExp(`\\(Invoice No:\\) Tj [^\\n]*\\(${history.invoice}\\) Tj`));
  });

  await t.test('the wrapper pages name an address that answers the same PDF', async () => {
    const direct = (await fetchBytes(printUrl(created.exp18))).bytes;
    for (const [mode, link] of [
      ['iframe', /<iframe[^>]+src="([^"]+)"/],
      ['refresh', /<meta http-equiv="refresh" content="0;url=([^"]+)">/],
    ]) {
      assert.deepEqual(await admin(`pdf-mode?mode=${mode}`, { method: 'POST' }), { mode });
      const { response, bytes } = await fetchBytes(printUrl(created.exp18));
      assert.equal(response.status, 200, mode);
      assert.match(response.headers.get('content-type'), /^text\/html/, mode);
      const html = bytes.toString('utf8');
      assert.ok(!looksLikeLogin(html), mode);
      assert.match(html, /P482/, mode);
      const address = html.match(link)?.[1];
      assert.ok(address, `${mode}: no link in ${html.slice(0, 200)}`);
      if (mode === 'iframe') assert.match(address, /&amp;/);
      const pdf = await fetchBytes(new URL(address.replaceAll('&amp;', '&'), printUrl(created.exp18)));
      assert.equal(pdf.response.headers.get('content-type'), 'application/pdf', mode);
      assert.deepEqual(pdf.bytes, direct, mode);
    }
    await admin('pdf-mode?mode=direct', { method: 'POST' });
  });

  await t.test('no PDF for a wrong number or another exporter\'s EXP: an error page that is no login page', async () => {
    for (const exp18 of ['000028599999992026', otherExporter.exp18, '', 'abc']) {
      const { response, bytes } = await fetchBytes(printUrl(exp18));
      assert.equal(response.status, 200, exp18);
      const html = bytes.toString('utf8');
      assert.ok(!html.startsWith('%PDF'), exp18);
      assert.doesNotMatch(html, /login|password/i, exp18);
      assert.match(html, /<li class="htmldbStdErr">No EXP with number [^<]* was issued to your organisation\.<\/li>/, exp18);
    }
  });

  await t.test('every print request is counted with its answer', async () => {
    const before = (await requestsFor(created.exp18)).length;
    await fetchBytes(printUrl(created.exp18));
    const after = await requestsFor(created.exp18);
    assert.equal(after.length, before + 1);
    assert.deepEqual(after.at(-1), { exp18: created.exp18, via: 'page', session, answer: 'pdf' });
    assert.deepEqual((await requestsFor(otherExporter.exp18)).map((r) => r.answer), ['not-found']);
  });

  await t.test('an ended session gets the login page, for the print and for the PDF address', async () => {
    const ended = await signIn();
    await admin(`expire?session=${ended}`, { method: 'POST' });
    for (const url of [printUrl(created.exp18, ended),
      `${origin}/ords/apex_util.get_blob?s=${ended}&a=112&p=482&k1=${created.exp18}`]) {
      const { response, bytes } = await fetchBytes(url);
      assert.equal(response.status, 200);
      assert.ok(isLoginPage(bytes.toString('utf8')) && looksLikeLogin(bytes.toString('utf8')), url);
    }
    assert.equal((await requestsFor(created.exp18)).at(-1).answer, 'login');
  });
});
