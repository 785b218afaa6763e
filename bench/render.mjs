// The cost of one keystroke in the search field: the page's full re-render
// (rail, counter and every card rebuilt from scratch) against the floor of one
// innerHTML assignment of the same cards' markup, measured alternately in the
// same page, in Chromium.
//   node bench/render.mjs [rounds] [page.html]
// (another copy of the page, to compare two versions; page/index.html by default)
// A keystroke is timed from the input event to the end of style and layout
// (forced synchronously); the floor is the main area's markup after that
// keystroke, assigned again and laid out. Keystrokes that leave all 280 cards
// on screen (an empty or blank query) are also reported on their own.
import { readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { launchBrowser, openPage } from '../tests/page/lib.mjs';

const rounds = Number(process.argv[2] ?? 5);
const html = process.argv[3] ? readFileSync(process.argv[3], 'utf8') : null;

// What the field holds after each keystroke: typing, deleting, retyping.
function typed(text) {
  const out = [];
  for (let i = 1; i <= text.length; i++) out.push(text.slice(0, i));
  for (let i = text.length - 1; i >= 0; i--) out.push(text.slice(0, i));
  return out;
}
const sequence = [...typed('network reset'), ...typed('DNS  cache'), ' ', '  ', ' ', '', ...typed('ms-settings:'), ...typed('wi')];

const browser = await launchBrowser();
const panel = await openPage(browser, { html });
const samples = await panel.page.evaluate(({ sequence, rounds }) => {
  const q = document.getElementById('q');
  const main = document.getElementById('main');
  const settle = () => document.body.getBoundingClientRect();
  const out = [];
  for (let r = 0; r < rounds; r++) {
    for (const value of sequence) {
      let t = performance.now();
      q.value = value;
      q.dispatchEvent(new Event('input', { bubbles: true }));
      settle();
      const render = performance.now() - t;
      const html = main.innerHTML;
      const cards = main.getElementsByClassName('card').length;
      t = performance.now();
      main.innerHTML = html;
      settle();
      const floor = performance.now() - t;
      out.push({ render, floor, cards });
    }
  }
  return out;
}, { sequence, rounds });
await panel.close();
await browser.close();

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return { median: s[Math.floor(s.length / 2)], worst: s[s.length - 1] };
};
const fmt = (x) => x.toFixed(1).padStart(7);
function report(label, rows) {
  const r = stats(rows.map((x) => x.render));
  const f = stats(rows.map((x) => x.floor));
  console.log(`${label.padEnd(34)} ${String(rows.length).padStart(5)}  render median ${fmt(r.median)} ms  worst ${fmt(r.worst)} ms` +
    `   |  floor median ${fmt(f.median)} ms  worst ${fmt(f.worst)} ms`);
}

console.log(`Keystroke render vs one innerHTML assignment, Chromium, ${rounds} rounds of ${sequence.length} keystrokes` +
  ` (load average ${loadavg()[0].toFixed(1)})`);
report('all keystrokes', samples);
report('keystrokes showing all 280 cards', samples.filter((s) => s.cards === 280));
