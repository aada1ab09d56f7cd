// The Debian package: its fields and files, and the program unpacked from it against the practice portal.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { startPortal, startFormiqa, signIn, until, tempFolder, buildDir, VERSION } from './harness.mjs';

let portal, app, folder, deb;

before(async () => {
  folder = tempFolder();
  // Packed anew from the build, as `make package` does, into a folder of this test's own.
  execFileSync('cpack', ['-G', 'DEB', '-B', folder, '--config', path.join(buildDir, 'CPackConfig.cmake')],
    { stdio: 'ignore' });
  deb = path.join(folder, `formiqa_${VERSION}_amd64.deb`);
  portal = await startPortal();
});

after(async () => {
  await app?.stop();
  portal?.stop();
  fs.rmSync(folder, { recursive: true, force: true });
});

const field = (name) => execFileSync('dpkg-deb', ['-f', deb, name], { encoding: 'utf8' }).trim();

test('the package names the program, its version and what it needs to run', () => {
  assert.equal(field('Package'), 'formiqa');
  assert.equal(field('Version'), VERSION);
  assert.equal(field('Architecture'), 'amd64');
  const depends = field('Depends').split(/,\s*/).map((d) => d.split(' ')[0]);
  for (const needed of ['chromium', 'xdg-utils', 'libre2-9', 'libsodium23', 'libxlsxwriter4', 'libqpdf29', 'zlib1g',
    'libstdc++6'])
    assert.ok(depends.includes(needed), `${needed} in ${depends}`);
  const files = execFileSync('dpkg-deb', ['-c', deb], { encoding: 'utf8' });
  for (const file of ['./usr/bin/formiqa', './usr/share/applications/formiqa.desktop',
    './usr/share/icons/hicolor/scalable/apps/formiqa.svg', './usr/share/icons/hicolor/256x256/apps/formiqa.png'])
    assert.match(files, new RegExp(` ${file.replaceAll('.', '\\.')}\\n`), file);
});

test('the unpacked program starts, shows its home page and opens the portal', async () => {
  const root = path.join(folder, 'root');
  execFileSync('dpkg-deb', ['-x', deb, root]);
  const desktop = fs.readFileSync(path.join(root, 'usr/share/applications/formiqa.desktop'), 'utf8');
  assert.match(desktop, /^Exec=formiqa$/m);

  app = await startFormiqa(portal.url, {}, tempFolder(), path.join(root, 'usr/bin/formiqa'));
  assert.equal((await app.state()).version, VERSION);
  await app.send('openPortal');
  await until('the portal login page', async () => (await app.state()).page.isLogin);
  await signIn(app.page);
  await until('signed in', async () => {
    const { page } = await app.state();
    return page.portal && !page.isLogin;
  });
});
