// The test set-up itself: the fake bridge and the storage options behave as the
// other page tests rely on.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, deferred, APP_ORIGIN } from './lib.mjs';

const browser = await launchBrowser();
after(() => browser.close());

test('fake bridge: present from document start, answers and rejections as the handlers say', async () => {
  const held = deferred();
  const panel = await openPage(browser, {
    bridge: {
      krnRun: (cmd) => { if (cmd === 'bad') throw new Error('start failed'); return 'ok'; },
      krnCheckUpdate: () => held.promise,
    },
    initScripts: ['window.__seenAtStart = [typeof window.krnRun, typeof window.krnCheckUpdate];'],
  });
  const page = panel.page;
  assert.deepEqual(await page.evaluate(() => window.__seenAtStart), ['function', 'function']);
  assert.equal(await page.evaluate(() => location.origin), APP_ORIGIN);

  const answers = await page.evaluate(async () => {
    const run = await krnRun('ipconfig /flushdns');
    const err = await krnRun('bad').then(() => 'resolved', (e) => e);
    return { run, err, errType: typeof err };
  });
  assert.deepEqual(answers, { run: 'ok', err: 'start failed', errType: 'string' });

  // A held answer arrives only when the test releases it.
  await page.evaluate(() => { window.__upd = 'waiting'; krnCheckUpdate().then((r) => { window.__upd = r; }); });
  await new Promise((r) => setTimeout(r, 200));
  assert.equal(await page.evaluate(() => window.__upd), 'waiting');
  held.resolve({ ok: true, newer: false, current: '8.0.0.0' });
  await page.waitForFunction(() => window.__upd !== 'waiting');
  assert.deepEqual(await page.evaluate(() => window.__upd), { ok: true, newer: false, current: '8.0.0.0' });

  assert.deepEqual(panel.bridge.calls, [
    { name: 'krnRun', args: ['ipconfig /flushdns'] },
    { name: 'krnRun', args: ['bad'] },
    { name: 'krnCheckUpdate', args: [] },
  ]);
  await panel.close();

  // Without a bridge the page sees an ordinary browser.
  const plain = await openPage(browser);
  assert.deepEqual(await plain.page.evaluate(() => [typeof window.krnRun, typeof window.krnCheckUpdate]),
    ['undefined', 'undefined']);
  await plain.close();
});

test('storage: seeded once before the first load, or broken on every access', async () => {
  const panel = await openPage(browser, { storage: { krn8_theme: 'dark' } });
  const page = panel.page;
  assert.equal(await page.evaluate(() => localStorage.getItem('krn8_theme')), 'dark');
  await page.evaluate(() => localStorage.setItem('krn8_theme', 'light'));
  await page.reload();
  assert.equal(await page.evaluate(() => localStorage.getItem('krn8_theme')), 'light', 'a reload keeps what the page stored');
  await panel.close();

  const broken = await openPage(browser, { brokenStorage: true });
  assert.equal(await broken.page.evaluate(() => { try { localStorage.getItem('x'); return 'read'; } catch (e) { return e.name; } }),
    'SecurityError');
  await broken.close();
});
