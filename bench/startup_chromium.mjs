// The page's start in Chromium, the engine of the product's web view: from the
// start of the navigation to the second frame after the load event (the
// page's own clock, performance.now()), for page/index.html against a
// one-line page, alternating in the same run, with the renderer process's
// memory at that moment beside each.
//
//   node bench/startup_chromium.mjs [runs] [options]
//
// --page FILE   another copy of the page, to compare two versions (also timed)
// --fonts FILE  runs Chromium with FONTCONFIG_FILE=FILE, e.g. the aliases the
//               Linux host writes (LOCALAPPDATA/Kestrune/fontconfig.conf after
//               a start): on Windows the families the page names first exist,
//               so this is nearer the product's case than Linux's misses
//
// Every run opens a fresh browser context (no cache, no storage) at the app's
// origin; at the frame it checks that the header, the filled rail and cards in
// view are there, and a run that shows less fails the benchmark. Memory is the
// proportional (PSS) and the private (USS) set size of the renderer that shows
// the page, read from /proc while the page stays open.
import { createRequire } from 'node:module';
import { readdirSync, readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join, resolve } from 'node:path';
import { APP_URL, CHROMIUM, readPage } from '../tests/page/lib.mjs';

const root = resolve(import.meta.dirname, '..');
const { chromium } = createRequire(join(root, 'tests', 'page', 'package.json'))('playwright-core');
const args = process.argv.slice(2);
const runs = Number(args.find((a) => /^\d+$/.test(a)) ?? 9);
const opt = (name) => (args.includes(name) ? args[args.indexOf(name) + 1] : undefined);
const fonts = opt('--fonts');
const other = opt('--page');

// The test suite's flags, and no spare renderer kept in reserve, so that the
// one renderer besides the first blank page's is the page's.
const browser = await chromium.launch({
  executablePath: CHROMIUM,
  headless: true,
  timeout: 30_000,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-features=SpareRendererForSitePerProcess'],
  env: { ...process.env, ...(fonts ? { FONTCONFIG_FILE: resolve(fonts) } : {}) },
});

// Records the frame and what it shows; added before any script of the page.
const PROBE = `addEventListener('load', () => requestAnimationFrame(() => requestAnimationFrame(() => {
  const t = performance.now();
  const inView = (el) => { if (!el) return false; const b = el.getBoundingClientRect(); return b.width > 0 && b.height > 0 && b.top < innerHeight && b.bottom > 0; };
  const missing = [];
  if (document.getElementById('rail')) {
    if (!['.bar', '.brand', '#q', '#theme'].every((s) => inView(document.querySelector(s)))) missing.push('header');
    if (document.querySelectorAll('#rail .cat').length !== 14 || !inView(document.querySelector('#rail .cat'))) missing.push('rail');
    if ([...document.querySelectorAll('#main .card')].filter(inView).length < 2) missing.push('cards');
  }
  window.__krnPaint = { t, missing };
})));`;

function memory(pid) {
  const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const kb = (k) => Number(new RegExp(`^${k}:\\s+(\\d+)`, 'm').exec(text)?.[1] ?? NaN);
  return { pss: kb('Pss') / 1024, uss: (kb('Private_Clean') + kb('Private_Dirty')) / 1024 };
}

function renderers() {
  const out = new Set();
  for (const p of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      if (readFileSync(`/proc/${p}/cmdline`, 'utf8').includes('--type=renderer')) out.add(Number(p));
    } catch { /* gone meanwhile */ }
  }
  return out;
}

async function once(html) {
  const context = await browser.newContext({ viewport: { width: 1120, height: 760 }, serviceWorkers: 'block' });
  await context.route('**/*', (route) =>
    route.request().url() === APP_URL
      ? route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: html })
      : route.abort('blockedbyclient'));
  await context.addInitScript(PROBE);
  const page = await context.newPage();
  const before = renderers();
  await page.goto(APP_URL);
  const shown = await (await page.waitForFunction(() => window.__krnPaint, null, { timeout: 60_000 })).jsonValue();
  const fresh = [...renderers()].filter((p) => !before.has(p));
  // The page's renderer is the new one (a cross-site navigation from the blank
  // page); without a new one, the largest renderer stands in.
  const candidates = fresh.length ? fresh : [...renderers()];
  const mem = candidates.map((p) => { try { return memory(p); } catch { return { pss: NaN, uss: NaN }; } })
    .sort((a, b) => b.pss - a.pss)[0] ?? { pss: NaN, uss: NaN };
  await context.close();
  if (shown.missing.length) throw new Error(`first paint without ${shown.missing.join(', ')}`);
  return { ms: shown.t, ...mem };
}

const series = [
  { label: 'page/index.html', html: readPage(), xs: [] },
  { label: 'one-line page', html: '<p>Hello</p>', xs: [] },
];
if (other) series.push({ label: other, html: readFileSync(other, 'utf8'), xs: [] });

const load = loadavg()[0];
await once(series[1].html);  // the browser's own first-use costs fall on no one
for (let i = 0; i < runs; i++) {
  for (let j = 0; j < series.length; j++) {
    const s = series[(i + j) % series.length];
    s.xs.push(await once(s.html));
  }
}
await browser.close();

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const floor = median(series[1].xs.map((x) => x.ms));
console.log(`Chromium, navigation to the second frame after load, ${runs} runs each, alternating` +
  `${fonts ? `, FONTCONFIG_FILE=${fonts}` : ''} (load average ${load.toFixed(1)} at the start, ${loadavg()[0].toFixed(1)} at the end)`);
for (const s of series) {
  const ms = s.xs.map((x) => x.ms);
  console.log(`${s.label.padEnd(18)} median ${median(ms).toFixed(0).padStart(5)} ms  ${(median(ms) / floor).toFixed(2)}x` +
    `   renderer PSS ${median(s.xs.map((x) => x.pss)).toFixed(1).padStart(6)} MB  USS ${median(s.xs.map((x) => x.uss)).toFixed(1).padStart(6)} MB` +
    `   runs: ${ms.map((x) => x.toFixed(0)).join(' ')}`);
}
console.log(`ratio ${(median(series[0].xs.map((x) => x.ms)) / floor).toFixed(2)}`);
