// krnRun end to end in the Linux app: the page's call reaches the launcher and
// a stand-in terminal (or xdg-open) that records its arguments and runs
// nothing; the promise settles as the page would see it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { runHost, tempDir } from './harness.mjs';

// Writes its own name and arguments, NUL-separated, to $KRN_RECORD.<name>
// (whole, by a rename) and exits.
const recorder = `#!/bin/sh
out="$KRN_RECORD.$(basename "$0")"
printf '%s\\0' "$0" "$@" > "$out.tmp" && mv "$out.tmp" "$out"
`;

function standIns(t) {
  const dir = tempDir('krn-launch-e2e-');
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const bin = join(dir, 'bin');
  mkdirSync(bin);
  for (const name of ['recording-terminal', 'xdg-open']) {
    writeFileSync(join(bin, name), recorder);
    chmodSync(join(bin, name), 0o755);
  }
  return {
    dir,
    env: {
      TERMINAL: join(bin, 'recording-terminal'),
      PATH: `${bin}:${process.env.PATH}`,  // our xdg-open comes first
      KRN_RECORD: join(dir, 'record'),
    },
    async recorded(name, { waitMs = 5000 } = {}) {
      const file = join(dir, `record.${name}`);
      for (let i = 0; i < waitMs / 25 && !existsSync(file); i++) await new Promise((r) => setTimeout(r, 25));
      return existsSync(file) ? readFileSync(file, 'utf8').split('\0').slice(0, -1) : undefined;
    },
  };
}

const settle = (expr) => `${expr}.then((v) => ({ ok: v }), (e) => ({ error: typeof e + ':' + e }))`;

test('krnRun from the page opens a console command in the terminal and resolves "ok"', async (t) => {
  const s = standIns(t);
  const r = await runHost({ env: s.env, js: `return await ${settle('krnRun("ipconfig /flushdns")')};` });
  assert.equal(r.code, 0, r.stderr);
  assert.deepEqual(r.result, { ok: 'ok' });
  assert.deepEqual(await s.recorded('recording-terminal'), [
    s.env.TERMINAL, '-e', '/bin/sh', '-c', 'eval "$1"; exec /bin/sh', 'sh', 'ipconfig /flushdns',
  ]);
});

test('krnRun hands an address to xdg-open and rejects a blank command with "invalid argument"', async (t) => {
  const s = standIns(t);
  const r = await runHost({
    env: s.env,
    js: `return [await ${settle('krnRun("  https://maker.example/kestrune/  ")')},
                 await ${settle('krnRun(" \\t\\u00a0 ")')}];`,
  });
  assert.equal(r.code, 0, r.stderr);
  assert.deepEqual(r.result, [{ ok: 'ok' }, { error: 'string:invalid argument' }]);
  assert.deepEqual(await s.recorded('xdg-open'), [join(s.dir, 'bin', 'xdg-open'), 'https://maker.example/kestrune/']);
  // Both calls have been answered, so nothing more can start.
  assert.equal(await s.recorded('recording-terminal', { waitMs: 0 }), undefined);
});

test('Run on the panel\'s "Flush DNS cache" card reaches the terminal and toasts "Launched: "', async (t) => {
  const s = standIns(t);
  const r = await runHost({
    env: s.env,
    js: `const card = [...document.querySelectorAll('#main .card')]
           .find((c) => c.querySelector('h3').textContent === 'Flush DNS cache');
         card.querySelector('.act.launch').click();
         const toast = document.getElementById('toast');
         for (let i = 0; i < 200 && !toast.classList.contains('show'); i++) await new Promise((r) => setTimeout(r, 25));
         return toast.textContent;`,
  });
  assert.equal(r.code, 0, r.stderr + (r.error ?? ''));
  assert.equal(r.result, 'Launched: Flush DNS cache');
  const args = await s.recorded('recording-terminal');
  assert.deepEqual(args?.slice(-2), ['sh', 'ipconfig /flushdns']);
});
