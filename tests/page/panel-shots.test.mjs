// Screenshots of the filled panel (tests/artifacts/panel-*.png), to look at:
// both themes, the app window's size and a narrow window, with a favourite
// on, and a filtered view with a toast showing.

import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, shot } from './lib.mjs';

const browser = await launchBrowser();
after(() => browser.close());

test('screenshots of the panel in both themes, 1120x760 and 500 wide', async () => {
  for (const colorScheme of ['light', 'dark']) {
    for (const width of [1120, 500]) {
      const panel = await openPage(browser, {
        colorScheme, width, height: 760, reducedMotion: 'reduce',
        storage: { krn8_favs: '["wset|Display"]' },
      });
      const { page } = panel;
      await shot(page, `panel-${colorScheme}-${width}x760`, { animations: 'disabled' });
      await page.fill('#q', 'dns');
      await page.locator('#main .card .act.launch').first().click();
      await shot(page, `panel-search-${colorScheme}-${width}x760`, { animations: 'disabled' });
      assert.equal(await page.textContent('#toast'), 'Run bridge unavailable');
      assert.deepEqual(panel.errors, []);
      await panel.close();
    }
  }
});
