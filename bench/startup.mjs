// Cold start to first paint of the Linux app against a bare WebKitGTK window
// showing a one-line page, measured alternately in the same run, with the web
// process's memory (PSS) at that moment beside each.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" node bench/startup.mjs [runs] [options]
//
// --before PATH  also times another test host build (e.g. a copy kept from
//                before a change), alternating with the others
// --bare-page    also times the bare window showing page/index.html (the page's
//                own cost, without the app's host)
//
// Beside the wall time, the processor time the program and its engine
// processes (web, network) have used by then: on a busy machine it moves far
// less than the wall time. Each start gets a fresh data folder. "First paint" is the first frame after
// the document has loaded (two animation frames); at that moment the app's run
// checks that the frame holds the header, the filled rail and the first cards
// in view, and a run that shows less fails the benchmark.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const root = resolve(import.meta.dirname, '..');
const build = join(root, 'build', 'linux');
const testHost = join(build, 'tests', 'linux', 'kestrune-testhost');
const minimal = join(build, 'bench', 'bench-minimal-webkit');
const args = process.argv.slice(2);
const runs = Number(args.find((a) => /^\d+$/.test(a)) ?? 7);
const before = args.includes('--before') ? resolve(args[args.indexOf('--before') + 1]) : null;
const barePage = args.includes('--bare-page');

const dir = mkdtempSync(join(tmpdir(), 'krn-bench-'));
const js = join(dir, 'paint.js');
// What the first frame must show: the header with the brand, the search field
// and the tools; fourteen category buttons in the rail; cards laid out inside
// the viewport. Anything missing is reported and fails the run.
writeFileSync(js, `await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
const inView = (el) => { const b = el.getBoundingClientRect(); return b.width > 0 && b.height > 0 && b.top < innerHeight && b.bottom > 0; };
const missing = [];
if (!['.bar', '.brand', '#q', '#theme'].every((s) => document.querySelector(s) && inView(document.querySelector(s)))) missing.push('header');
if (document.querySelectorAll('#rail .cat').length !== 14 || !inView(document.querySelector('#rail .cat'))) missing.push('rail');
const cards = [...document.querySelectorAll('#main .card')].filter(inView).length;
if (cards < 2) missing.push('cards');
return { missing, cards };`);

// The process's proportional set size in kB, or NaN once it is gone.
function pss(pid) {
  try {
    return Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]);
  } catch {
    return NaN;
  }
}

// The processes started by `parent`: { pid, comm, cpu (user + system, ms) }.
const tick = 1000 / Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
function stat(pid) {
  const [, comm, rest] = /^\d+ \((.*)\) (.*)$/s.exec(readFileSync(`/proc/${pid}/stat`, 'utf8').trim());
  const f = rest.split(' ');
  return { pid, comm, ppid: Number(f[1]), cpu: (Number(f[11]) + Number(f[12])) * tick };
}
function children(parent) {
  const out = [];
  for (const p of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const s = stat(Number(p));
      if (s.ppid === parent) out.push(s);
    } catch { /* gone meanwhile */ }
  }
  return out;
}

// One cold start: the time from spawning to the marker line, then the web
// process's PSS, then the program is ended.
function time(program, programArgs, marker) {
  return new Promise((done, fail) => {
    const appData = mkdtempSync(join(dir, 'appdata-'));
    const start = process.hrtime.bigint();
    const child = spawn(program, programArgs, { env: { ...process.env, LOCALAPPDATA: appData }, stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    let took;
    const timer = setTimeout(() => child.kill('SIGKILL'), 120000);
    child.stdout.on('data', (d) => {
      out += d;
      if (took !== undefined || !out.includes(marker)) return;
      took = Number(process.hrtime.bigint() - start) / 1e6;
      const line = out.split('\n').find((l) => l.startsWith(marker));
      const shown = line.startsWith('RESULT ') ? JSON.parse(line.slice(7)) : null;
      const kids = children(child.pid);
      const web = kids.find((k) => k.comm.startsWith('WebKitWebProces'));
      const memory = web ? pss(web.pid) / 1024 : NaN;
      let cpu = NaN;
      try {
        cpu = kids.reduce((sum, k) => sum + k.cpu, stat(child.pid).cpu);
      } catch { /* gone */ }
      child.kill();
      if (shown && shown.missing.length) fail(new Error(`${program}: first paint without ${shown.missing.join(', ')}`));
      else done({ ms: took, mb: memory, cpu });
    });
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      if (took === undefined) fail(new Error(`${program} ${programArgs.join(' ')}: ended (${code ?? signal}) before it painted`));
    });
  });
}

const series = [
  { label: 'app (real page)', run: () => time(testHost, ['--run-js', js], 'RESULT '), xs: [] },
  { label: 'bare WebKitGTK window', run: () => time(minimal, ['--stay'], 'PAINTED'), xs: [] },
];
if (before) series.push({ label: 'app, build before', run: () => time(before, ['--run-js', js], 'RESULT '), xs: [] });
if (barePage) {
  series.push({ label: 'bare window, real page', run: () => time(minimal, ['--stay', '--html', join(root, 'page', 'index.html')], 'PAINTED'), xs: [] });
}

const load = loadavg()[0];
for (let i = 0; i < runs; i++) {
  // Alternate, and rotate which one goes first, so a burst of load elsewhere
  // on the machine falls on all of them alike.
  for (let j = 0; j < series.length; j++) {
    const s = series[(i + j) % series.length];
    s.xs.push(await s.run());
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const floor = median(series[1].xs.map((x) => x.ms));
const cpuFloor = median(series[1].xs.map((x) => x.cpu));
console.log(`Cold start to first paint, ${runs} runs each, alternating (load average ${load.toFixed(1)} at the start, ${loadavg()[0].toFixed(1)} at the end)`);
for (const s of series) {
  const ms = s.xs.map((x) => x.ms);
  console.log(`${s.label.padEnd(24)} median ${median(ms).toFixed(0).padStart(5)} ms  ${(median(ms) / floor).toFixed(2)}x` +
    `   cpu ${median(s.xs.map((x) => x.cpu)).toFixed(0).padStart(5)} ms ${(median(s.xs.map((x) => x.cpu)) / cpuFloor).toFixed(2)}x` +
    `   web process PSS ${median(s.xs.map((x) => x.mb)).toFixed(1).padStart(6)} MB   runs: ${ms.map((x) => x.toFixed(0)).join(' ')}`);
}
console.log(`ratio ${(median(series[0].xs.map((x) => x.ms)) / floor).toFixed(2)}`);
