// Favourites and theme: the toggle and what it stores, odd stored values, a
// storage that refuses every access, and the theme button's choices.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from './lib.mjs';
import { card, view, railCount, shownNames, clickCategory } from './panel.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(() => browser?.close());

const stored = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);
const star = (page, section, name) => card(page, section, name).locator('.act.fav');
const starState = async (page, section, name) => {
  const s = star(page, section, name);
  return { on: (await s.getAttribute('class')).split(' ').includes('on'), pressed: await s.getAttribute('aria-pressed') };
};
const ON = { on: true, pressed: 'true' };
const OFF = { on: false, pressed: 'false' };

test('the star toggles one entry, stores compact JSON, and the two Sound entries stay apart', async () => {
  const panel = await openPage(browser);
  const { page } = panel;
  await star(page, 'Windows 11 Settings', 'Sound').click();
  assert.deepEqual(await starState(page, 'Windows 11 Settings', 'Sound'), ON);
  assert.deepEqual(await starState(page, 'Control Panel', 'Sound'), OFF);
  assert.equal(await star(page, 'Windows 11 Settings', 'Sound').getAttribute('title'), 'Add to favourites');
  assert.equal(await stored(page, 'krn8_favs'), '["wset|Sound"]');
  assert.equal(railCount(await view(page), 'fav'), 1);

  await star(page, 'Control Panel', 'Sound').click();
  assert.equal(await stored(page, 'krn8_favs'), '["wset|Sound","cpl|Sound"]');
  await star(page, 'Windows 11 Settings', 'Sound').click();
  assert.deepEqual(await starState(page, 'Windows 11 Settings', 'Sound'), OFF);
  assert.deepEqual(await starState(page, 'Control Panel', 'Sound'), ON);
  assert.equal(await stored(page, 'krn8_favs'), '["cpl|Sound"]');
  // The star keeps the keyboard focus across the re-render.
  assert.equal(await page.evaluate(() => document.activeElement.closest('.card')?.querySelector('h3').textContent), 'Sound');
  // The Favorites count follows the search.
  await page.fill('#q', 'ms-settings:sound');
  assert.equal(railCount(await view(page), 'fav'), 0);
  await page.fill('#q', 'mmsys');
  assert.equal(railCount(await view(page), 'fav'), 1);
  assert.deepEqual(panel.errors, []);
  await panel.close();
});

test('the Favorites view lists favourites in catalogue order and empties when the last is un-starred', async () => {
  const panel = await openPage(browser, { storage: { krn8_favs: '["net|ARP cache","cpl|Region","wset|Display"]' } });
  const { page } = panel;
  let v = await view(page);
  assert.equal(railCount(v, 'fav'), 3);
  assert.ok(!v.sections.some((s) => s.title === 'Favorites'), 'no Favorites section in the all view');
  assert.deepEqual(await starState(page, 'Networking', 'ARP cache'), ON);

  await clickCategory(page, 'fav');
  v = await view(page);
  assert.deepEqual(v.sections, [{ title: 'Favorites', n: 3, cards: ['Display', 'Region', 'ARP cache'] }]);
  for (const name of ['Region', 'ARP cache']) await star(page, 'Favorites', name).click();
  assert.deepEqual(shownNames(await view(page)), ['Display']);
  await star(page, 'Favorites', 'Display').click();
  v = await view(page);
  assert.equal(v.empty, 'No settings match \u201c\u201d in this category.');
  assert.equal(await stored(page, 'krn8_favs'), '[]');
  await panel.close();
});

test('a repeated id takes one click per copy; unknown ids are kept and written back', async () => {
  const panel = await openPage(browser, { storage: { krn8_favs: '["wset|Display","gone|Old entry","wset|Display"]' } });
  const { page } = panel;
  assert.equal(railCount(await view(page), 'fav'), 1);
  const steps = [
    [ON, '["gone|Old entry","wset|Display"]'],
    [OFF, '["gone|Old entry"]'],
    [ON, '["gone|Old entry","wset|Display"]'],
  ];
  for (const [state, json] of steps) {
    await star(page, 'Windows 11 Settings', 'Display').click();
    assert.deepEqual(await starState(page, 'Windows 11 Settings', 'Display'), state);
    assert.equal(await stored(page, 'krn8_favs'), json);
  }
  await panel.close();
});

test('stored favourites that are not a JSON array count as none and stay until the next toggle', async () => {
  for (const bad of ['{oops', '{"wset|Display":true}', '"wset|Display"', 'null', '42', '']) {
    const panel = await openPage(browser, { storage: { krn8_favs: bad } });
    const { page } = panel;
    const v = await view(page);
    assert.equal(railCount(v, 'fav'), 0, bad);
    assert.equal(v.count, '280 matches', bad);
    assert.equal(await stored(page, 'krn8_favs'), bad);
    await star(page, 'Windows 11 Settings', 'Display').click();
    assert.equal(await stored(page, 'krn8_favs'), '["wset|Display"]', bad);
    assert.deepEqual(panel.errors, [], bad);
    await panel.close();
  }
});

test('a storage that raises on every access: favourites and theme work for the session, nothing shows', async () => {
  const panel = await openPage(browser, { brokenStorage: true, colorScheme: 'dark' });
  const { page } = panel;
  assert.equal((await view(page)).count, '280 matches');
  await star(page, 'Networking', 'Flush DNS cache').click();
  assert.deepEqual(await starState(page, 'Networking', 'Flush DNS cache'), ON);
  assert.equal(railCount(await view(page), 'fav'), 1);
  await page.click('#theme');
  assert.equal(await page.getAttribute('html', 'data-theme'), 'light');
  await page.click('#theme');
  assert.equal(await page.getAttribute('html', 'data-theme'), 'dark');
  assert.equal(await page.textContent('#toast'), '');
  assert.deepEqual(panel.errors, []);
  await panel.close();
});

// Which drawing the theme button shows, and the page's ground colour.
const look = (page) => page.evaluate(() => ({
  attr: document.documentElement.getAttribute('data-theme'),
  sun: getComputedStyle(document.querySelector('#theme .sun')).display !== 'none',
  moon: getComputedStyle(document.querySelector('#theme .moon')).display !== 'none',
  ground: getComputedStyle(document.body).backgroundColor,
}));
const LIGHT = 'rgb(245, 247, 250)';
const DARK = 'rgb(12, 15, 20)';

test('theme: system default, first press, stored values', async () => {
  const cases = [
    // system, stored, at start, after the first press
    ['dark', null, { attr: null, sun: false, moon: true, ground: DARK }, 'light'],
    ['light', null, { attr: null, sun: true, moon: false, ground: LIGHT }, 'dark'],
    ['light', 'dark', { attr: 'dark', sun: false, moon: true, ground: DARK }, 'light'],
    ['dark', 'light', { attr: 'light', sun: true, moon: false, ground: LIGHT }, 'dark'],
    ['dark', '', { attr: null, sun: false, moon: true, ground: DARK }, 'light'],
    // An odd value is applied as it stands; the colours follow the system.
    ['dark', 'sepia', { attr: 'sepia', sun: false, moon: true, ground: DARK }, 'dark'],
  ];
  for (const [colorScheme, theme, start, next] of cases) {
    const label = `${colorScheme} system, stored ${JSON.stringify(theme)}`;
    const panel = await openPage(browser, { colorScheme, reducedMotion: 'reduce', storage: theme === null ? null : { krn8_theme: theme } });
    const { page } = panel;
    assert.deepEqual(await look(page), start, label);
    await page.click('#theme');
    assert.equal((await look(page)).attr, next, label);
    assert.equal(await stored(page, 'krn8_theme'), next, label);
    await panel.close();
  }
});
