// The page script's files share one scope: a top-level name given twice would let the later file's
// function or variable silently replace the earlier one's (a panel helper once replaced the
// portal's error reader). Every part listed in parts.cmake must give each top-level name once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

const top = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');

function partsOf(list) {
  const cmake = fs.readFileSync(path.join(top, 'web/page/parts.cmake'), 'utf8');
  const block = cmake.match(new RegExp(`set\\(${list}\\n([^)]*)\\)`))[1];
  return block.split('\n').map((line) => line.trim()).filter((line) => line.endsWith('.js'));
}

test('no top-level name is given twice in the page script or in the page-world helper', () => {
  for (const list of ['PAGE_SCRIPT_PARTS', 'PAGE_WORLD_PARTS']) {
    const givenIn = new Map();
    const twice = [];
    for (const part of partsOf(list)) {
      const text = fs.readFileSync(path.join(top, part), 'utf8');
      for (const [, name] of text.matchAll(/^(?:function\s+|var\s+|let\s+|const\s+)([A-Za-z_$][\w$]*)/gm)) {
        if (givenIn.has(name)) twice.push(`${name}: ${givenIn.get(name)} and ${part}`);
        else givenIn.set(name, part);
      }
    }
    assert.ok(givenIn.size > 10, `${list}: the parts were read`);
    assert.deepEqual(twice, [], list);
  }
});
