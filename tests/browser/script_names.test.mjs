// Each module of web/page/ has a scope of its own, and the build's esbuild refuses a function
// declared twice in one module, or a name both imported and declared. It lets a `var` given twice,
// or a `var` beside a function of the same name, pass: the later one would silently replace the
// earlier (a panel helper once replaced the portal's error reader). So each module gives each
// top-level name once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

const pageDir = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../web/page');
const TOP_LEVEL_NAME = /^(?:export\s+)?(?:async\s+)?(?:function\s*\*?\s*|var\s+|let\s+|const\s+)([A-Za-z_$][\w$]*)/gm;

test('no module of the page script gives a top-level name twice', () => {
  const twice = [];
  let names = 0;
  for (const file of fs.readdirSync(pageDir).filter((f) => f.endsWith('.js'))) {
    const given = new Set();
    for (const [, name] of fs.readFileSync(path.join(pageDir, file), 'utf8').matchAll(TOP_LEVEL_NAME)) {
      if (given.has(name)) twice.push(`${file}: ${name}`);
      given.add(name);
      names += 1;
    }
  }
  assert.ok(names > 200, 'the modules were read');
  assert.deepEqual(twice, []);
});
