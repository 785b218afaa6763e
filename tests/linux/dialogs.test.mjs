// The update flow in the Linux app, against the local HTTPS stand-in for the
// maker's site (tests/support/update_server.mjs, with its run's own test CA):
// the quiet check's badge and toast, the manual check's dialog, and Download
// handing the record's address to the launcher, where a stand-in xdg-open
// records it and opens nothing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { runHost, sourceDir, tempDir } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let server;
let site;
const dir = tempDir('krn-dialogs-app-');

before(async () => {
  server = spawn(process.execPath, [join(sourceDir, 'tests/support/update_server.mjs'), join(dir, 'site')],
    { stdio: 'ignore' });
  const description = join(dir, 'site', 'server.json');
  for (const deadline = Date.now() + 30000; !existsSync(description);) {
    if (Date.now() > deadline) throw new Error('the update test server did not start');
    await sleep(100);
  }
  site = JSON.parse(readFileSync(description, 'utf8'));
});

after(() => {
  server?.kill();
  rmSync(dir, { recursive: true, force: true });
});

// The app's check pointed at one address of the test server, trusting its CA,
// and a stand-in xdg-open first on PATH that writes its arguments,
// NUL-separated, to a file of its own.
function appEnv(name, port, path) {
  const bin = join(dir, name);
  mkdirSync(bin);
  const record = join(bin, 'opened');
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\0' "$@" >> '${record}'\n`);
  chmodSync(join(bin, 'xdg-open'), 0o755);
  return {
    env: {
      KRN_TEST_UPDATE_URL: `https://127.0.0.1:${site.ports[port]}${path}`,
      KRN_TEST_UPDATE_CA: site.ca,
      PATH: `${bin}:${process.env.PATH}`,
    },
    async opened() {
      for (let i = 0; i < 200 && !existsSync(record); i++) await sleep(25);
      return existsSync(record) ? readFileSync(record, 'utf8').split('\0').slice(0, -1) : [];
    },
  };
}

// Page-side helpers for the scripts below: waiting, and what the user sees.
const PAGE_HELPERS = `
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const until = async (what, ok) => {
    for (let t = 0; !ok(); t += 50) {
      if (t > 20000) throw new Error('timed out waiting for ' + what);
      await sleep(50);
    }
  };
  const $ = (s) => document.querySelector(s);
  const shown = () => ({ badge: !$('#updBadge').hidden, open: !$('#modalBack').hidden,
    toast: $('#toast').classList.contains('show') ? $('#toast').textContent : null });
  const body = () => [...$('#modalBody').children].map((el) => el.className + '|' + el.textContent);`;

test('a newer version: the quiet check\'s badge and toast, the manual dialog, Download to the launcher', async () => {
  const app = appEnv('newer', 'h2', '/ok');
  const r = await runHost({
    env: app.env,
    timeoutMs: 60000,
    js: `${PAGE_HELPERS}
      await until('the badge', () => !$('#updBadge').hidden);
      const quiet = shown();
      $('#updates').click();
      const checking = shown().toast;
      await until('the dialog', () => !$('#modalBack').hidden);
      const manual = body();
      $('#modalBody button.launch').click();
      await sleep(1000);
      return { quiet, checking, manual, openAfterDownload: shown().open };`,
  });
  assert.equal(r.code, 0, r.stderr);
  assert.equal(r.error, undefined);
  assert.deepEqual(r.result.quiet, { badge: true, open: false, toast: 'Update available: 8.1.0.0 — click ↻' });
  assert.equal(r.result.checking, 'Checking for updates…');
  assert.deepEqual(r.result.manual, [
    'about-logo|',
    '|Update available',
    'upd-msg|Version 8.1.0.0 is available.You have 8.0.0.0.',
    'upd-note|A test release.',
    'modal-actions|DownloadLater',
  ]);
  assert.equal(r.result.openAfterDownload, true);
  assert.deepEqual(await app.opened(), ['https://orvalith.example/kestrune/download']);
});

test('a site whose certificate is not trusted: the quiet check stays silent, the manual check shows the failure', async () => {
  const app = appEnv('untrusted', 'untrusted', '/ok');
  const r = await runHost({
    env: app.env,
    timeoutMs: 60000,
    js: `${PAGE_HELPERS}
      await sleep(2500);
      const quiet = shown();
      $('#updates').click();
      await until('the dialog', () => !$('#modalBack').hidden);
      return { quiet, manual: body() };`,
  });
  assert.equal(r.code, 0, r.stderr);
  assert.equal(r.error, undefined);
  assert.deepEqual(r.result.quiet, { badge: false, open: false, toast: null });
  assert.deepEqual(r.result.manual, [
    '|Couldn’t check for updates',
    'upd-msg|Couldn\'t reach the update server. Check your connection and try again.',
    'modal-actions|Close',
  ]);
  assert.deepEqual(await app.opened(), []);
});
