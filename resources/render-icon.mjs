// Renders formiqa.svg once into formiqa-256.png with headless Chromium; run again after changing
// the SVG: node resources/render-icon.mjs
// Then formiqa.ico (Windows: 16, 32, 48 and 256 px) with netpbm, in resources/:
//   for s in 16 32 48 256; do pngtopam -alphapam formiqa-256.png | pamscale -width $s -height $s; done \
//     | pamtowinicon -pngthreshold 128 > formiqa.ico
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const size = 256;
const svg = fs.readFileSync(path.join(here, 'formiqa.svg'), 'utf8');

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});
try {
  const page = await browser.newPage({ viewport: { width: size, height: size } });
  await page.setContent(`<style>html,body{margin:0;background:transparent}svg{display:block;width:${size}px;height:${size}px}</style>${svg}`);
  await page.locator('svg').screenshot({ path: path.join(here, 'formiqa-256.png'), omitBackground: true });
} finally {
  await browser.close();
}
