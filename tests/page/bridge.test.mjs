// The bridge's own document scripts in Chromium, which, like WebView2, runs
// them in every frame: only the top frame at the app's origin gets the bridge.
// The scripts come from the Linux build (build/linux/tests/bridge-scripts, or
// KRN_BRIDGE_SCRIPTS), as the Windows host adds them.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, APP_ORIGIN, APP_URL, ROOT } from './lib.mjs';

const program = process.env.KRN_BRIDGE_SCRIPTS || join(ROOT, 'build/linux/tests/bridge-scripts');
if (!existsSync(program)) throw new Error(`${program} is missing: build the linux preset first`);
const bridgeScripts = JSON.parse(execFileSync(program, { encoding: 'utf8' }));

const OTHER_ORIGIN = 'https://other.example';

// WebView2's posting channel, present in every frame here (the worst case):
// what a frame posts is kept in that frame.
const CHANNEL_SCRIPT = `(() => {
  const posted = [];
  Object.defineProperty(window, '__posted', { value: posted });
  window.chrome = window.chrome || {};
  window.chrome.webview = { postMessage: (s) => { posted.push(s); } };
})();`;

const browser = await launchBrowser();
after(() => browser.close());

// What a frame sees of the bridge, and what a call to krnRun posts from it.
function probe() {
  const bridge = window[Symbol.for('krn.bridge')];
  const seen = [typeof window.krnRun, typeof window.krnCheckUpdate, typeof bridge];
  try { window.krnRun('ipconfig'); } catch (e) { /* absent */ }
  return { seen, posted: window.__posted.slice() };
}

test('the bridge exists in the top frame at the app\'s origin only, never in its frames', async () => {
  const context = await browser.newContext();
  const pages = {
    [APP_URL]: `<!doctype html><title>top</title>
      <iframe name="same" src="${APP_ORIGIN}/frame"></iframe>
      <iframe name="other" src="${OTHER_ORIGIN}/frame"></iframe>
      <iframe name="srcdoc" srcdoc="<p>inline</p>"></iframe>
      <iframe name="blank"></iframe>`,
    [`${APP_ORIGIN}/frame`]: '<!doctype html><p>same origin</p>',
    [`${OTHER_ORIGIN}/frame`]: '<!doctype html><p>other origin</p>',
    [`${OTHER_ORIGIN}/`]: '<!doctype html><p>another site at the top</p>',
  };
  await context.route('**/*', (route) => {
    const body = pages[route.request().url()];
    return body === undefined ? route.abort('blockedbyclient')
      : route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body });
  });
  await context.addInitScript(CHANNEL_SCRIPT);
  for (const script of bridgeScripts) await context.addInitScript(script);

  const page = await context.newPage();
  await page.goto(APP_URL, { waitUntil: 'load' });
  const top = await page.evaluate(probe);
  assert.deepEqual(top.seen, ['function', 'function', 'object']);
  assert.deepEqual(top.posted.map((s) => JSON.parse(s)), [{ id: 1, method: 'krnRun', params: ['ipconfig'] }]);

  const none = { seen: ['undefined', 'undefined', 'undefined'], posted: [] };
  for (const name of ['same', 'other', 'srcdoc', 'blank']) {
    const frame = page.frame({ name });
    assert.ok(frame, `frame ${name}`);
    assert.deepEqual(await frame.evaluate(probe), none, `frame ${name}`);
  }

  // Another site as the top document gets nothing either.
  const other = await context.newPage();
  await other.goto(`${OTHER_ORIGIN}/`, { waitUntil: 'load' });
  assert.deepEqual(await other.evaluate(probe), none);
  await context.close();
});
