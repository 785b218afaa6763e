// What the panel shows, pixel for pixel: screenshots at 1120x760, taken after
// document.fonts.ready and two frames, of the Linux app's window (under Xvfb)
// and of the page in Chromium. `save` writes them to a folder; `compare` takes
// them again and compares each with the saved one, pixel by pixel, and exits 1
// on any difference (a diff image is left beside the new shot). Start-up work
// (fonts, engine settings, containment) must leave every shot identical.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" node bench/look.mjs save DIR [options]
//   xvfb-run -a -s "-screen 0 1600x1000x24" node bench/look.mjs compare DIR [options]
//
// Options: --testhost PATH  another test host build (a copy kept from before a change)
//          --page FILE      another copy of the page for Chromium and the app
//          --only linux|chromium
// The shots depend on the machine's fonts and engine versions: keep the folder
// out of git and take the baseline on the same machine.
import { execFile, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { launchBrowser, openPage } from '../tests/page/lib.mjs';

const run = promisify(execFile);
const build = resolve(import.meta.dirname, '..', 'build', 'linux');

const [mode, folder, ...rest] = process.argv.slice(2);
if (!['save', 'compare'].includes(mode) || !folder) {
  console.error('usage: node bench/look.mjs save|compare DIR [--testhost PATH] [--page FILE] [--only linux|chromium]');
  process.exit(2);
}
const opt = (name) => {
  const i = rest.indexOf(name);
  return i >= 0 ? rest[i + 1] : undefined;
};
const testHost = resolve(opt('--testhost') ?? join(build, 'tests', 'linux', 'kestrune-testhost'));
const pageFile = opt('--page');
const only = opt('--only');
mkdirSync(folder, { recursive: true });
const work = mkdtempSync(join(tmpdir(), 'krn-look-'));
const SETTLE = 'await document.fonts.ready; await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));';

// The app: the test host shows the panel in a fresh data folder, and once the
// page has loaded, its fonts are ready and two frames are out, the window is
// captured as the X server shows it. The pointer is moved off the window first
// so no card shows its hover state. GTK_THEME's dark variant gives the page a
// dark system preference. The engine paints each tile on the CPU or the GPU,
// whichever is free, and the two differ in anti-aliasing: the shots pin the CPU
// so that a difference means the content changed, not the painter. The window
// is captured until two captures a second apart agree, from two seconds after
// the paint on (GTK's overlay scrollbar shows after the load and fades out).
async function appShot(name, env = {}) {
  await run('xdotool', ['mousemove', '0', '0']);
  const js = join(work, 'settle.js');
  writeFileSync(js, `${SETTLE} return [innerWidth, innerHeight, matchMedia('(prefers-color-scheme: dark)').matches];`);
  const args = ['--run-js', js];
  if (pageFile) args.push('--html', pageFile);
  const child = spawn(testHost, args, {
    env: { ...process.env, LOCALAPPDATA: mkdtempSync(join(work, 'appdata-')), WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1', ...env },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const result = await new Promise((done, fail) => {
    let out = '';
    const timer = setTimeout(() => fail(new Error('the app did not paint within 60 s')), 60000);
    child.stdout.on('data', (d) => {
      out += d;
      const line = out.split('\n').find((l) => l.startsWith('RESULT ') || l.startsWith('ERROR '));
      if (line) {
        clearTimeout(timer);
        line.startsWith('RESULT ') ? done(JSON.parse(line.slice(7))) : fail(new Error(line));
      }
    });
    child.on('exit', () => fail(new Error('the app ended before it painted')));
  });
  const { stdout } = await run('xdotool', ['search', '--name', '^Kestrune 8.0$']);
  const file = join(work, `${name}.png`);
  const previous = join(work, `${name}.previous.png`);
  const id = stdout.trim().split('\n')[0];
  await new Promise((r) => setTimeout(r, 2000));
  await run('import', ['-window', id, previous]);
  for (let i = 0; ; i++) {
    await new Promise((r) => setTimeout(r, 1000));
    await run('import', ['-window', id, file]);
    if ((await differingPixels(previous, file)) === '0') break;
    if (i === 10) throw new Error(`${name}: the window kept changing for 10 s`);
    writeFileSync(previous, readFileSync(file));
  }
  child.kill();
  return { file, note: `viewport ${result[0]}x${result[1]}, dark ${result[2]}` };
}

async function chromiumShots() {
  const browser = await launchBrowser();
  const out = [];
  for (const colorScheme of ['light', 'dark']) {
    const panel = await openPage(browser, { colorScheme, html: pageFile ? readFileSync(pageFile, 'utf8') : null });
    await panel.page.evaluate(`(async () => { ${SETTLE} })()`);
    const file = join(work, `chromium-${colorScheme}.png`);
    await panel.page.screenshot({ path: file });
    await panel.close();
    out.push({ name: `chromium-${colorScheme}`, file, note: '' });
  }
  await browser.close();
  return out;
}

// The number of differing pixels, as compare prints it (exit 0 same, 1 different).
async function differingPixels(a, b, diff = 'null:') {
  try {
    return (await run('compare', ['-metric', 'AE', a, b, diff])).stderr.trim();
  } catch (e) {
    return (e.stderr || String(e)).trim();
  }
}

const shots = [];
if (only !== 'chromium') {
  shots.push({ name: 'linux-light', ...(await appShot('linux-light')) });
  shots.push({ name: 'linux-dark', ...(await appShot('linux-dark', { GTK_THEME: 'Adwaita:dark' })) });
}
if (only !== 'linux') shots.push(...(await chromiumShots()));

let failed = false;
for (const { name, file, note } of shots) {
  const saved = join(folder, `${name}.png`);
  if (mode === 'save') {
    writeFileSync(saved, readFileSync(file));
    console.log(`${name.padEnd(16)} saved ${saved} ${note}`);
    continue;
  }
  if (!existsSync(saved)) {
    console.log(`${name.padEnd(16)} no saved shot at ${saved}`);
    failed = true;
    continue;
  }
  const diff = join(folder, `${name}.diff.png`);
  const differing = await differingPixels(saved, file, diff);
  const same = differing === '0';
  writeFileSync(join(folder, `${name}.new.png`), readFileSync(file));
  console.log(`${name.padEnd(16)} ${same ? 'identical' : `DIFFERENT (${differing} pixels; ${diff})`} ${note}`);
  if (!same) failed = true;
}
process.exit(failed ? 1 : 0);
