// The kill loop of the kill tests: the real binary killed with SIGKILL at points of a run, then
// started again on the same folder, the restored job checked against its saved file, and Start
// again. One `KillRun` per test: its practice portal and the Formiqa of the moment.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startPortal, startFormiqa, signIn, until } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Every JSON file of the data folder parses; a temporary file left by a cut-off save is listed.
function checkDataFolder(dir) {
  const names = fs.readdirSync(dir);
  for (const name of names.filter((n) => n.endsWith('.json'))) {
    const text = fs.readFileSync(path.join(dir, name), 'utf8');
    assert.doesNotThrow(() => JSON.parse(text), `${name} does not parse: ${JSON.stringify(text.slice(0, 200))}`);
  }
  return names.filter((n) => n.endsWith('.tmp'));
}

// A complete but different job left as the temporary file, as a kill between write and rename
// leaves it: the restart must take the renamed file, never this one.
function leaveDecoy(dir, file, change) {
  const saved = JSON.parse(fs.readFileSync(path.join(dir, file), 'utf8'));
  fs.writeFileSync(path.join(dir, file + '.tmp'), JSON.stringify(change(saved)));
}

// Every file with a .pdf name in the folder is a whole PDF.
export function checkPdfs(folder) {
  if (!fs.existsSync(folder)) return [];
  const names = fs.readdirSync(folder).filter((n) => n.toLowerCase().endsWith('.pdf'));
  for (const name of names) {
    const bytes = fs.readFileSync(path.join(folder, name));
    assert.equal(bytes.subarray(0, 5).toString(), '%PDF-', `${name} starts as a PDF`);
    assert.match(bytes.subarray(-32).toString('latin1'), /%%EOF\s*$/, `${name} is whole`);
  }
  return names;
}

// The rows of a job that are running.
export const running = (rows, field = 'st') => rows.flatMap((r, i) => (r[field] === 'running' ? [i] : []));

// Kill points with `grows(read, by)`: a point that holds once `read` has grown by `by` from its
// value when that kill point was first polled.
export function killPoints(points) {
  let first;
  const grows = (read, by = 1) => async () => {
    const now = await read();
    first ??= now;
    return now >= first + by;
  };
  return points({ grows }).map((p) => ({
    ...p,
    at: async (s, t) => { const hit = await p.at(s, t); if (hit) first = undefined; return hit; },
  }));
}

export class KillRun {
  async start(portalArgs) {
    this.portal = await startPortal(portalArgs);
    this.app = await startFormiqa(this.portal.url);
  }

  async stop() {
    await this.app?.stop();
    this.portal?.stop();
    console.log(`kill points run: ${this.killsRun ?? 0}`);
  }

  state() { return this.app.state(); }

  portalState() { return this.portal.admin('/admin/state', 'GET'); }

  async signInIfAsked() {
    await until('a portal page', async () => (await this.state()).page.portal, 30000);
    if ((await this.state()).page.isLogin) await signIn(this.app.page);
    return until('the session', async () => (await this.state()).page.session);
  }

  // Polls the run until `point` says so, keeping the states seen; SIGKILLs formiqa at once and
  // answers the rows that were running in the last 2 s before the kill (the rows in flight).
  async killAt(point, key, ms = 60000) {
    const seen = [];
    const started = Date.now();
    for (;;) {
      const s = await this.state().catch(() => null);
      if (s) seen.push({ at: Date.now(), s });
      if (await Promise.resolve().then(() => point(s, Date.now() - started)).catch(() => false)) break;
      if (s && s.running === '') throw new Error('the run ended before the kill point');
      if (Date.now() - started > ms) throw new Error('the kill point was never reached');
      await sleep(30);
    }
    await this.app.kill();
    const recent = seen.filter((x) => x.at > Date.now() - 2000);
    const inFlight = new Set();
    for (const { s } of recent.length ? recent : seen.slice(-1)) {
      for (const r of key(s)) inFlight.add(r);
    }
    return [...inFlight];
  }

  // A run of `tool` with kill points: each kill is followed by a restart on the same folder, the
  // checks of the restored job against its saved file, and Start again; the last Start runs to the
  // end. Answers the end state and, per row, how many kills found it in flight.
  async killLoop({ tool, file, points, restore, resume, rowsOf }) {
    const inFlight = new Map();
    for (const [i, { name, at, decoy }] of points.entries()) {
      const rows = await this.killAt(at, rowsOf);
      for (const r of rows) inFlight.set(r, (inFlight.get(r) ?? 0) + 1);
      const dir = this.app.dataDir;
      checkDataFolder(dir);
      if (decoy) leaveDecoy(dir, file, decoy);
      const saved = JSON.parse(fs.readFileSync(path.join(dir, file), 'utf8'));
      checkPdfs(path.join(this.app.folder, 'out', 'PDF'));

      this.app = await startFormiqa(this.portal.url, {}, this.app.folder);
      const s = await this.state();
      assert.equal(s.running, '');
      await restore(s, saved, `${tool} kill ${i + 1} (${name})`);
      assert.deepEqual(fs.readdirSync(dir).filter((n) => /\.tmp(-|$)/.test(n)), [], 'what cut-off saves left is removed at the start');
      await resume();
      await until('the run to start', async () => (await this.state()).running === tool);
    }
    this.killsRun = points.length;
    const end = await until('the run to end', async () => {
      const s = await this.state();
      return s.running === '' && s;
    }, 120000);
    checkDataFolder(this.app.dataDir);
    return { end, inFlight };
  }
}
