// The catalogue against catalogue-expected.json, a list typed by hand apart from
// the page: every entry in order with its exact command and kind, the categories
// and their counts, the kind totals and the repeated names. The rendered cards
// are checked against the same list, so what the user sees is what is typed.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, openPage, readPage, ROOT } from './lib.mjs';

const expected = JSON.parse(readFileSync(join(ROOT, 'tests/page/catalogue-expected.json'), 'utf8'));

// The page's address settings, by the fixture's placeholder names.
const SETTINGS = {
  REPO: 'REPO', YOUTUBE: 'YOUTUBE', FACEBOOK: 'FACEBOOK', X: 'X_PROFILE', INSTAGRAM: 'INSTAGRAM',
  PINTEREST: 'PINTEREST', ASCIIMATION: 'ASCIIMATION', TELEHACK: 'TELEHACK', WEATHER: 'WEATHER',
  HACKERTYPER: 'HACKER_TYPER', WINDOWS93: 'WIN93', IE_NOTICE: 'IE_NOTICE',
};
const EXPOSE = ['CATS', 'D', 'SITE', ...Object.values(SETTINGS)];

// The expected entries with each {PLACEHOLDER} filled from the page's settings.
function fill(values) {
  const site = new URL(values.SITE);
  const v = {
    ...Object.fromEntries(Object.entries(SETTINGS).map(([ph, name]) => [ph, values[name]])),
    SITE: values.SITE,
    SITE_HOST: site.hostname,
    SITE_ORIGIN: site.origin,
    IE_NOTICE_HOST: new URL(values.IE_NOTICE).host,
  };
  return expected.entries.map((e) => ({
    ...e,
    cmd: e.cmd.replace(/\{([A-Z_0-9]+)\}/g, (m, ph) => {
      assert.ok(typeof v[ph] === 'string' && v[ph], `no setting for ${m}`);
      return v[ph];
    }),
  }));
}

async function catalogueOf(panel) {
  return panel.page.evaluate((names) => {
    const k = window.__krn;
    return Object.fromEntries(names.map((n) => [n, k[n]]));
  }, EXPOSE);
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(() => browser?.close());

test('the catalogue holds the expected entries, in order, with exact commands and kinds', async () => {
  const panel = await openPage(browser, { expose: EXPOSE });
  const got = await catalogueOf(panel);
  const want = fill(got);

  assert.equal(got.D.length, 280);
  assert.deepEqual(got.D.map(({ c, n, cmd, k }) => ({ c, n, cmd, k })), want);
  for (const e of got.D) {
    assert.equal(typeof e.d, 'string', `${e.c}|${e.n}`);
    assert.ok(e.d.trim() && !/\n/.test(e.d), `one-line description for ${e.c}|${e.n}`);
  }

  // Descriptions built from settings: the X handle and the weather service's host.
  const byName = (n) => got.D.find((e) => e.n === n);
  assert.match(byName('X (Twitter)').d, /^Follow @\S+ on X$/);
  assert.ok(byName('Weather in your terminal').d.startsWith(new URL(got.WEATHER).hostname + ' — '));

  // Categories in rail order, with their counts; kinds; identities; repeats.
  assert.deepEqual(got.CATS, expected.categories.map(({ id, name }) => ({ id, name })));
  for (const c of expected.categories) {
    assert.equal(got.D.filter((e) => e.c === c.id).length, c.count, c.id);
  }
  const byKind = {};
  for (const e of got.D) byKind[e.k] = (byKind[e.k] || 0) + 1;
  assert.deepEqual(byKind, expected.kinds);
  assert.deepEqual(byKind, { cmd: 193, launch: 71, web: 16 });
  assert.equal(new Set(got.D.map((e) => `${e.c}|${e.n}`)).size, 280);
  const seen = {};
  for (const e of got.D) seen[e.n] = (seen[e.n] || 0) + 1;
  assert.deepEqual(Object.keys(seen).filter((n) => seen[n] > 1).sort(), [...expected.repeatedNames].sort());
  assert.equal(expected.repeatedNames.length, 9);
  // Categories are contiguous, in the order of the table.
  const order = got.D.map((e) => e.c).filter((c, i, a) => c !== a[i - 1]);
  assert.deepEqual(order, got.CATS.slice(1).map((c) => c.id));

  // The cards on screen: same entries, pill and button by kind, command as text.
  const cards = await panel.page.$$eval('#main .grid', (grids) => grids.flatMap((g) => {
    const title = g.previousElementSibling.querySelector('h2').textContent;
    return [...g.querySelectorAll('.card')].map((c) => ({
      section: title,
      n: c.querySelector('h3').textContent,
      pill: c.querySelector('.pill').className,
      pillText: c.querySelector('.pill').textContent,
      chip: c.querySelector('.chip').textContent,
      run: c.querySelector('.act.launch').textContent,
    }));
  }));
  const catName = Object.fromEntries(expected.categories.map((c) => [c.id, c.name]));
  const look = {
    launch: { pill: 'pill launch', pillText: 'Opens', run: 'Run' },
    web: { pill: 'pill web', pillText: 'Web', run: 'Open' },
    cmd: { pill: 'pill cmd', pillText: 'Command', run: 'Run' },
  };
  assert.deepEqual(cards, want.map((e) => ({ section: catName[e.c], n: e.n, ...look[e.k], chip: `> ${e.cmd}`, run: look[e.k].run })));
  assert.deepEqual(panel.errors, []);
  await panel.close();
});

test('every entry built from the maker\'s site follows the one site setting', async () => {
  const page = readPage();
  const line = /const SITE = '[^']*';/;
  assert.match(page, line);
  const other = 'https://maker-elsewhere.example/';
  const panel = await openPage(browser, { html: page.replace(line, `const SITE = '${other}';`), expose: EXPOSE });
  const got = await catalogueOf(panel);
  assert.equal(got.SITE, other);
  const want = fill(got);
  assert.deepEqual(got.D.map(({ c, n, cmd, k }) => ({ c, n, cmd, k })), want);
  const derived = got.D.filter((e) => /maker-elsewhere/.test(e.cmd)).map((e) => `${e.c}|${e.n}`);
  assert.deepEqual(derived, [
    'net|Trace route', 'net|DNS lookup', 'web|Edge — Orvalith', 'web|Chrome — Orvalith',
    'web|Chrome — Kiosk mode', 'web|Firefox — Orvalith', 'vlt|KRN Homepage', 'vlt|Instructions',
    'vlt|Orvalith Blog', 'vlt|Report a bug / Contact',
  ]);
  assert.equal(got.D.find((e) => e.n === 'Trace route').cmd, 'tracert maker-elsewhere.example');
  assert.equal(got.D.find((e) => e.n === 'Instructions').cmd,
    'https://maker-elsewhere.example/kestrune-homepage/kestrune-instructions/');
  await panel.close();
});
