// Cold start to first paint of the Linux app against a bare WebKitGTK window
// showing a one-line page, measured alternately in the same run.
//   xvfb-run -a node bench/startup.mjs [runs]
// Each start gets a fresh data folder; "first paint" is the first frame after
// the document has loaded (two animation frames).
import { spawn } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const build = resolve(import.meta.dirname, '..', 'build', 'linux');
const testHost = join(build, 'tests', 'linux', 'kestrune-testhost');
const minimal = join(build, 'bench', 'bench-minimal-webkit');
const runs = Number(process.argv[2] ?? 7);

const dir = mkdtempSync(join(tmpdir(), 'krn-bench-'));
const js = join(dir, 'paint.js');
writeFileSync(js, 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return 1;');

function time(program, args, marker) {
  return new Promise((done, fail) => {
    const appData = mkdtempSync(join(dir, 'appdata-'));
    const start = process.hrtime.bigint();
    const child = spawn(program, args, { env: { ...process.env, LOCALAPPDATA: appData }, stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    let took;
    child.stdout.on('data', (d) => {
      out += d;
      if (took === undefined && out.includes(marker)) took = Number(process.hrtime.bigint() - start) / 1e6;
    });
    child.on('exit', () => (took === undefined ? fail(new Error(`${program}: no paint`)) : done(took)));
  });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const app = [];
const floor = [];
for (let i = 0; i < runs; i++) {
  app.push(await time(testHost, ['--run-js', js, '--quit'], 'RESULT'));
  floor.push(await time(minimal, [], 'PAINTED'));
}
const fmt = (xs) => xs.map((x) => x.toFixed(0)).join(' ');
console.log(`app (real page)        median ${median(app).toFixed(0)} ms   runs: ${fmt(app)}`);
console.log(`bare WebKitGTK window  median ${median(floor).toFixed(0)} ms   runs: ${fmt(floor)}`);
console.log(`ratio ${(median(app) / median(floor)).toFixed(2)}`);
