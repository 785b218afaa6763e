// Filtering and rendering: the counter, the rail and the sections under a query
// and a category, the empty state, Clear filters and the search keys.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from './lib.mjs';
import { card, view, railCount, shownNames, search, clickCategory } from './panel.mjs';

const RAIL = [
  ['all', 'All settings', 280], ['fav', 'Favorites', 0], ['wset', 'Windows 11 Settings', 69],
  ['wtool', 'Windows Tools', 43], ['cpl', 'Control Panel', 41], ['net', 'Networking', 19],
  ['diag', 'Diagnostics', 18], ['power', 'Power & Session', 13], ['admin', 'Server Admin', 20],
  ['ps', 'Terminal & Shell', 10], ['office', 'Outlook / Office', 20], ['web', 'Browsers', 11],
  ['fun', 'Fun & Extras', 6], ['vlt', 'Orvalith', 10],
];

let browser;
let panel;
before(async () => {
  browser = await launchBrowser();
  panel = await openPage(browser, { reducedMotion: 'reduce', expose: ['esc'] });
});
after(async () => {
  assert.deepEqual(panel.errors, []);
  await browser?.close();
});

async function reset() {
  await panel.page.evaluate(() => { document.activeElement?.blur?.(); window.scrollTo(0, 0); });
  await search(panel.page, '');
  await clickCategory(panel.page, 'all');
}

test('at start: 280 matches, the fourteen rail buttons with their counts, twelve sections', async () => {
  const page = panel.page;
  const v = await view(page);
  assert.equal(v.count, '280 matches');
  assert.equal(await page.textContent('#count b'), '280');
  assert.deepEqual(v.rail.map((b) => [b.id, b.label, b.n]), RAIL);
  assert.deepEqual(v.rail.filter((b) => b.on).map((b) => b.id), ['all']);
  assert.equal(await page.textContent('#rail .rail-h'), 'Categories');
  assert.deepEqual(v.sections.map((s) => [s.title, s.n]), RAIL.slice(2).map(([, l, n]) => [l, n]));
  assert.equal(v.empty, null);
});

test('queries: whitespace, case, token order, commands and descriptions', async () => {
  const page = panel.page;
  const names = async (q) => { await search(page, q); return shownNames(await view(page)); };

  assert.equal((await names('   ')).length, 280);
  assert.deepEqual(await names('DISM'), await names('dism'));
  assert.ok((await names('dism')).includes('DISM restore health'));

  const dnsCache = await names('DNS   CACHE');
  assert.deepEqual(dnsCache, await names('cache dns'));
  assert.ok(dnsCache.includes('Flush DNS cache') && dnsCache.includes('Display DNS cache'), dnsCache.join());
  assert.equal((await view(page)).count, `${dnsCache.length} matches`);

  // A token found only in the command.
  await search(page, 'ms-settings:network');
  const v = await view(page);
  assert.deepEqual(v.sections.map((s) => s.title), ['Windows 11 Settings']);
  assert.deepEqual(shownNames(v), ['Network status', 'Wi-Fi', 'Ethernet', 'VPN', 'Mobile hotspot', 'Airplane mode', 'Proxy']);
  assert.equal(v.count, '7 matches');
  assert.equal(railCount(v, 'all'), 7);
  assert.equal(railCount(v, 'wset'), 7);
  assert.equal(railCount(v, 'net'), 0);

  // What a user types, found through the descriptions.
  const wireless = await names('wireless');
  for (const n of ['Wi-Fi', 'Wi-Fi profiles', 'Wi-Fi report']) assert.ok(wireless.includes(n), `wireless finds ${n}`);
  assert.ok((await names('processes')).includes('Task Manager'));
  await reset();
});

test('nothing found: with all categories, in one category, and the empty Favorites view', async () => {
  const page = panel.page;
  await search(page, 'zzqx');
  let v = await view(page);
  assert.deepEqual(v.sections, []);
  assert.equal(v.empty, 'No settings match \u201czzqx\u201d.');
  assert.equal(await page.textContent('#main .empty h3'), 'Nothing found');
  assert.equal(v.count, '0 matches');
  assert.deepEqual(v.rail.map((b) => b.n), RAIL.map(() => 0));

  // Matches only elsewhere: the empty state here, the counts still everywhere.
  await clickCategory(page, 'net');
  await search(page, 'dism');
  v = await view(page);
  assert.equal(v.empty, 'No settings match \u201cdism\u201d in this category.');
  assert.equal(v.count, '2 matches');
  assert.equal(railCount(v, 'diag'), 2);
  assert.deepEqual(v.rail.filter((b) => b.on).map((b) => b.id), ['net']);

  await search(page, '');
  await clickCategory(page, 'fav');
  v = await view(page);
  assert.equal(v.empty, 'No settings match \u201c\u201d in this category.');
  await reset();
});

test('markup in a query, a name or a command shows literally', async () => {
  const page = panel.page;
  const query = '<img src=x onerror="window.__hit=1">&amp;';
  await search(page, query);
  assert.equal((await view(page)).empty, `No settings match \u201c${query}\u201d.`);
  assert.equal(await page.locator('#main img').count(), 0);
  assert.equal(await page.evaluate(() => window.__hit), undefined);
  await reset();

  assert.equal(await card(page, 'Windows 11 Settings', 'Power & battery').locator('h3').textContent(), 'Power & battery');
  assert.equal(await card(page, 'Terminal & Shell', 'Windows Terminal (admin)').locator('.chip').textContent(),
    '> powershell -NoProfile -Command "Start-Process wt -Verb RunAs"');

  const esc = (v) => page.evaluate((v) => window.__krn.esc(v), v);
  assert.equal(await esc('<a href="x">Tom & Jerry\'s</a>'), '&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry\'s&lt;/a&gt;');
  assert.equal(await esc(42), '42');
});

test('a category click shows that section alone and brings the main area to the top', async () => {
  const page = panel.page;
  await clickCategory(page, 'power');
  const v = await view(page);
  assert.deepEqual(v.sections.map((s) => [s.title, s.n]), [['Power & Session', 13]]);
  assert.equal(v.count, '280 matches');
  assert.deepEqual(v.rail.filter((b) => b.on).map((b) => b.id), ['power']);
  // Reduced motion: the jump is immediate.
  const top = await page.evaluate(() => document.getElementById('main').getBoundingClientRect().top);
  assert.ok(Math.abs(top) <= 1, `main at ${top}`);
  await reset();
});

test('keys: "/" focuses and selects the search text, Escape clears and keeps the category, Clear filters resets both', async () => {
  const page = panel.page;
  await search(page, 'winget');
  await card(page, 'Diagnostics', 'Installed programs').locator('.act').nth(1).focus();
  await page.keyboard.press('/');
  const f = await page.evaluate(() => {
    const q = document.getElementById('q');
    return { focused: document.activeElement === q, value: q.value, start: q.selectionStart, end: q.selectionEnd };
  });
  assert.deepEqual(f, { focused: true, value: 'winget', start: 0, end: 6 });

  // Inside the field "/" is an ordinary character.
  await page.keyboard.press('End');
  await page.keyboard.press('/');
  assert.equal(await page.inputValue('#q'), 'winget/');

  await clickCategory(page, 'ps');
  await page.fill('#q', 'pwsh');
  await page.keyboard.press('Escape');
  let v = await view(page);
  assert.equal(await page.inputValue('#q'), '');
  assert.equal(await page.evaluate(() => document.activeElement === document.getElementById('q')), false);
  assert.deepEqual(v.rail.filter((b) => b.on).map((b) => b.id), ['ps']);
  assert.deepEqual(v.sections.map((s) => [s.title, s.n]), [['Terminal & Shell', 10]]);

  // Clear filters: from a category with a query, and from a query alone.
  for (const cat of ['office', 'all']) {
    await clickCategory(page, cat);
    await search(page, 'no such thing');
    await page.click('#clr');
    v = await view(page);
    assert.equal(await page.inputValue('#q'), '');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'q');
    assert.deepEqual(v.rail.filter((b) => b.on).map((b) => b.id), ['all']);
    assert.equal(shownNames(v).length, 280);
  }
  await reset();
});
