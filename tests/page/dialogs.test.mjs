// The dialog and the update flow: the About and update bodies with their exact
// texts, the closing paths, opening outside addresses, the quiet and the manual
// check with their toasts, the badge, and answers arriving late or out of order.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, deferred, shot } from './lib.mjs';

const browser = await launchBrowser();
after(() => browser.close());

const SITE = 'https://orvalith.example/';
const RECORD = { ok: true, current: '8.0.0.0', latest: '9.1.0', url: 'https://orvalith.example/dl/Kestrune-9.1.0.zip',
  about: 'Faster search.', newer: true };
const UP_TO_DATE = { ok: true, current: '8.0.0.0', latest: '8.0.0', url: 'https://orvalith.example/kestrune/',
  about: '', newer: false };

// A fake bridge whose krnCheckUpdate hands out the given answers in turn (the
// first goes to the quiet check at start). An answer is a record, a function
// (its result, a throw rejects) or a deferred's promise; past the list a check
// never answers. krnRun answers "ok".
function fakeBridge(answers = []) {
  const queue = [...answers];
  return {
    krnRun: () => 'ok',
    krnCheckUpdate: () => {
      if (!queue.length) return new Promise(() => {});
      const a = queue.shift();
      return typeof a === 'function' ? a() : a;
    },
  };
}

const checks = (panel) => panel.bridge.calls.filter((c) => c.name === 'krnCheckUpdate').length;
const runs = (panel) => panel.bridge.calls.filter((c) => c.name === 'krnRun').map((c) => c.args);

// Lets answers already sent by the node side reach the page's handlers.
const settle = (page) => page.evaluate(() => new Promise((r) => setTimeout(r, 80)));

// What the user sees: the dialog open or not, its body as a list of
// "tag#id.class text" lines (buttons with their action attributes, markup kept
// where the body has inline elements), the toast and the badge.
async function seen(page) {
  return page.evaluate(() => {
    const line = (el) => {
      let s = el.tagName.toLowerCase() + (el.id ? '#' + el.id : '') +
        [...el.classList].map((c) => '.' + c).join('');
      for (const a of ['type', 'data-open', 'data-close', 'data-check', 'alt']) {
        if (el.hasAttribute(a)) s += `[${a}=${el.getAttribute(a)}]`;
      }
      if (el.classList.contains('modal-actions')) return [s, [...el.children].map(line)];
      return el.children.length ? s + ' ' + el.innerHTML : s + (el.textContent ? ' ' + el.textContent : '');
    };
    const toast = document.getElementById('toast');
    return {
      open: !document.getElementById('modalBack').hasAttribute('hidden'),
      body: [...document.getElementById('modalBody').children].map(line),
      toast: toast.classList.contains('show') ? toast.textContent : null,
      badge: !document.getElementById('updBadge').hidden,
    };
  });
}

const ROW_CLOSE = ['div.modal-actions', ['button.act.primary[type=button][data-close=] Close']];
const LOGO = 'img.about-logo[alt=]';

test('About: the body in order, its logo and its site button', async () => {
  const panel = await openPage(browser, { bridge: fakeBridge(), expose: ['ABOUT_LOGO'] });
  const { page } = panel;
  await page.click('#about');
  const s = await seen(page);
  assert.equal(s.open, true);
  assert.deepEqual(s.body, [
    'img.about-logo[alt=Kestrune logo]',
    'h2#modalTitle Kestrune',
    'div.about-ver Version 8.0.0',
    'p.about-tag An enhanced Windows control panel<br>from Orvalith',
    `button.chip-link[type=button][data-open=${SITE}] orvalith.example`,
    'div.about-copy © 2026 Orvalith. Free for personal and commercial use.',
    ['div.modal-actions', ['button.act[type=button][data-check=] Check for updates',
      'button.act.primary[type=button][data-close=] Close']],
  ]);
  // The dialog's label is the body's heading.
  assert.equal(await page.evaluate(() => document.getElementById(
    document.querySelector('#modalBack .modal').getAttribute('aria-labelledby')).textContent), 'Kestrune');

  // The logo is the page's own PNG: 160×160, shown at 84×84, transparent beyond
  // its rounded corners, blue and lighter at the top, with three white sliders
  // whose knobs are rings (white round a blue centre) at left, right and furthest left.
  const logo = await page.evaluate(async () => {
    const img = document.querySelector('#modalBody img');
    await img.decode();
    const c = document.createElement('canvas');
    c.width = c.height = 160;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const px = (x, y) => [...g.getImageData(x, y, 1, 1).data];
    // A knob's centre and a point on its ring, found by scanning each track for
    // its widest run of blue between white: the ring's hole.
    const knobs = [48, 80, 112].map((y) => {
      let best = null, start = null;
      for (let x = 20; x < 140; x++) {
        const [r, , b] = px(x, y);
        const blue = b > 150 && r < 160;
        if (blue && start === null) start = x;
        if (!blue && start !== null) {
          if (x - start > 4 && x - start < 30 && (!best || x - start > best[1] - best[0])) best = [start, x];
          start = null;
        }
      }
      return best && { x: (best[0] + best[1]) / 2, centre: px(Math.round((best[0] + best[1]) / 2), y) };
    });
    return {
      src: img.getAttribute('src'), natural: [img.naturalWidth, img.naturalHeight],
      shown: [img.getBoundingClientRect().width, img.getBoundingClientRect().height],
      corner: px(1, 1)[3], mid: px(80, 64)[3], top: px(142, 12), bottom: px(142, 148), knobs,
    };
  });
  assert.equal(logo.src, (await page.evaluate(() => window.__krn.ABOUT_LOGO)));
  assert.match(logo.src, /^data:image\/png;base64,[A-Za-z0-9+/]+=*$/);
  const png = Buffer.from(logo.src.slice('data:image/png;base64,'.length), 'base64');
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20), png[24], png[25]], [160, 160, 8, 6],
    'IHDR: 160×160, 8-bit RGBA');
  assert.deepEqual(logo.natural, [160, 160]);
  assert.deepEqual(logo.shown, [84, 84]);
  assert.equal(logo.corner, 0, 'transparent outside the rounded corner');
  assert.equal(logo.mid, 255);
  assert.ok(logo.top[2] > logo.top[0] && logo.bottom[2] > logo.bottom[0], 'blue');
  assert.ok(logo.top[0] + logo.top[1] + logo.top[2] > logo.bottom[0] + logo.bottom[1] + logo.bottom[2] + 60,
    `lighter at the top: ${logo.top} / ${logo.bottom}`);
  assert.ok(logo.knobs.every(Boolean), 'each track has a ring knob');
  const [upper, middle, lower] = logo.knobs.map((k) => k.x);
  assert.ok(upper < 80 && middle > 80 && lower < upper, `knobs at ${upper}, ${middle}, ${lower}`);

  // The site button goes through the launcher and leaves the dialog as it is.
  await page.click('#modalBody .chip-link');
  assert.deepEqual(runs(panel), [[SITE]]);
  assert.equal((await seen(page)).open, true);
  assert.deepEqual(panel.errors, []);
  await panel.close();
});

test('outside addresses: a new window without the bridge, nothing shown when either way fails', async () => {
  const plain = await openPage(browser);
  await plain.page.click('#about');
  const [popup] = await Promise.all([plain.page.waitForEvent('popup'), plain.page.click('#modalBody .chip-link')]);
  assert.ok([popup.url(), ...plain.requests].includes(SITE), `opened ${popup.url()} ${plain.requests}`);
  await plain.close();

  const failing = [
    ['window.open throws', { initScripts: ['window.open = () => { throw new Error("blocked"); };'] }],
    ['krnRun rejects', { bridge: { krnRun: () => { throw new Error('no'); } } }],
    ['krnRun throws', { initScripts: ['window.krnRun = () => { throw new Error("no"); };'] }],
  ];
  for (const [label, options] of failing) {
    const panel = await openPage(browser, options);
    await panel.page.click('#about');
    await panel.page.click('#modalBody .chip-link');
    await settle(panel.page);
    const s = await seen(panel.page);
    assert.deepEqual([s.open, s.toast, panel.errors], [true, null, []], label);
    await panel.close();
  }
});

// The update bodies, reached as the user reaches them: the updates button and
// the record the bridge answers.
const BODIES = [
  ['update available, with a note holding markup', { ...RECORD, about: 'Fixes <b>&</b> "more"\n<img src=x onerror=alert(1)>' }, [
    LOGO,
    'h2#modalTitle Update available',
    'p.upd-msg Version <b>9.1.0</b> is available.<br>You have 8.0.0.0.',
    'div.upd-note Fixes <b>&</b> "more"\n<img src=x onerror=alert(1)>',
    ['div.modal-actions', [`button.act.launch[type=button][data-open=${RECORD.url}] Download`,
      'button.act[type=button][data-close=] Later']],
  ]],
  ['update available, empty note, markup in latest', { ...RECORD, latest: '<i>9</i>&1', about: '' }, [
    LOGO,
    'h2#modalTitle Update available',
    'p.upd-msg Version <b>&lt;i&gt;9&lt;/i&gt;&amp;1</b> is available.<br>You have 8.0.0.0.',
    ['div.modal-actions', [`button.act.launch[type=button][data-open=${RECORD.url}] Download`,
      'button.act[type=button][data-close=] Later']],
  ]],
  ['up to date shows current as delivered', UP_TO_DATE, [
    LOGO, 'h2#modalTitle You’re up to date', 'p.upd-msg You have the latest version.', 'p.upd-sub Version 8.0.0.0',
    ROW_CLOSE,
  ]],
  ['ok false with an empty error is no failure', { ...UP_TO_DATE, ok: false, error: '' }, [
    LOGO, 'h2#modalTitle You’re up to date', 'p.upd-msg You have the latest version.', 'p.upd-sub Version 8.0.0.0',
    ROW_CLOSE,
  ]],
  ['ok false with an empty error and newer', { ...RECORD, ok: false, error: '', about: '' }, [
    LOGO,
    'h2#modalTitle Update available',
    'p.upd-msg Version <b>9.1.0</b> is available.<br>You have 8.0.0.0.',
    ['div.modal-actions', [`button.act.launch[type=button][data-open=${RECORD.url}] Download`,
      'button.act[type=button][data-close=] Later']],
  ]],
  ['failure shows the error literally', { ok: false, current: '8.0.0.0', latest: '', url: '', about: '', newer: false,
    error: 'HTTP/1.1 503 <Service & "Unavailable">' }, [
    'h2#modalTitle Couldn’t check for updates', 'p.upd-msg HTTP/1.1 503 <Service & "Unavailable">', ROW_CLOSE,
  ]],
  ['no record at all', null, [
    'h2#modalTitle Couldn’t check for updates', 'p.upd-msg Please try again later.', ROW_CLOSE,
  ]],
];

test('update bodies: texts, order, classes, and server text shown literally', async () => {
  for (const [label, record, body] of BODIES) {
    const panel = await openPage(browser, { bridge: fakeBridge([UP_TO_DATE, record]) });
    await panel.page.click('#updates');
    await panel.page.waitForFunction(() => document.querySelector('#modalBody h2'));
    const s = await seen(panel.page);
    assert.deepEqual(s.body, body, label);
    // Server text never became markup: the only elements are the designed ones.
    assert.equal(await panel.page.$$eval('#modalBody .upd-note *, #modalBody .upd-msg b *, #modalBody img:not(.about-logo)',
      (els) => els.length), 0, label);
    // Every heading carries the dialog's label, and the apostrophes are typographic.
    assert.equal(await panel.page.$$eval('#modalTitle', (els) => els.length), 1, label);
    assert.doesNotMatch(JSON.stringify(s.body), /'/, label);
    assert.deepEqual(panel.errors, [], label);
    await panel.close();
  }
});

test('Download hands back the record\'s url character for character and leaves the dialog open; Later closes', async () => {
  const url = 'https://dl.example/get?a=1&b=<2>&c="3"&d=&amp;';
  const panel = await openPage(browser, { bridge: fakeBridge([UP_TO_DATE, { ...RECORD, url }]) });
  const { page } = panel;
  await page.click('#updates');
  await page.click('#modalBody button:text-is("Download")');
  await page.click('#modalBody button:text-is("Download")');
  assert.deepEqual(runs(panel), [[url], [url]]);
  assert.equal((await seen(page)).open, true);
  await page.click('#modalBody button:text-is("Later")');
  assert.equal((await seen(page)).open, false);
  assert.deepEqual(panel.errors, []);
  await panel.close();
});

test('quiet check: a newer version gives the badge and its toast; anything else stays silent', async () => {
  const cases = [
    ['newer', { bridge: fakeBridge([RECORD]) }, 'Update available: 9.1.0 — click ↻', true],
    ['newer, latest with markup shown as text', { bridge: fakeBridge([{ ...RECORD, latest: '<b>9</b> & up' }]) },
      'Update available: <b>9</b> & up — click ↻', true],
    ['up to date', { bridge: fakeBridge([UP_TO_DATE]) }, null, false],
    ['failure', { bridge: fakeBridge([{ ...RECORD, ok: false, newer: false, error: 'HTTP/1.1 404 Not Found' }]) }, null, false],
    ['ok false yet newer', { bridge: fakeBridge([{ ...RECORD, ok: false }]) }, null, false],
    ['no record', { bridge: fakeBridge([null]) }, null, false],
    ['rejection', { bridge: fakeBridge([() => { throw new Error('bridge gone'); }]) }, null, false],
    ['no bridge', {}, null, false],
    ['throws at once', { initScripts: ['window.krnCheckUpdate = () => { throw new Error("boom"); };'] }, null, false],
  ];
  for (const [label, options, toast, badge] of cases) {
    const panel = await openPage(browser, options);
    if (toast) await panel.page.waitForFunction(() => document.getElementById('toast').classList.contains('show'));
    else await settle(panel.page);
    const s = await seen(panel.page);
    assert.deepEqual([s.toast, s.badge, s.open, panel.errors], [toast, badge, false, []], label);
    if (options.bridge) assert.equal(checks(panel), 1, label);
    await panel.close();
  }
});

test('quiet check: runs once, after the first render', async () => {
  const panel = await openPage(browser, { initScripts: [`
    window.__atCheck = [];
    window.krnCheckUpdate = () => {
      window.__atCheck.push(document.getElementById('main').childElementCount);
      return new Promise(() => {});
    };`] });
  const at = await panel.page.evaluate(() => window.__atCheck);
  assert.equal(at.length, 1);
  assert.ok(at[0] > 0, 'the main area was rendered before the check started');
  await panel.close();
});

test('manual check: its toasts, and the dialog only for an answer', async () => {
  // Without the bridge: a toast and no dialog.
  const plain = await openPage(browser);
  await plain.page.click('#updates');
  assert.deepEqual(await seen(plain.page), { open: false, body: [], toast: 'Update check needs the app', badge: false });
  await plain.close();

  // "Checking for updates…" at once; the dialog when the answer comes.
  const answer = deferred();
  const panel = await openPage(browser, { bridge: fakeBridge([UP_TO_DATE, () => answer.promise]) });
  await panel.page.click('#updates');
  let s = await seen(panel.page);
  assert.deepEqual([s.open, s.toast], [false, 'Checking for updates…']);
  answer.resolve(RECORD);
  await panel.page.waitForSelector('#modalBack:not([hidden])');
  s = await seen(panel.page);
  assert.deepEqual([s.body[1], s.badge], ['h2#modalTitle Update available', true]);
  await panel.close();

  // A rejection, and a bridge that throws instead of rejecting: a toast, no dialog.
  for (const options of [
    { bridge: fakeBridge([UP_TO_DATE, () => { throw new Error('bridge gone'); }]) },
    { initScripts: ['window.krnCheckUpdate = () => { throw new Error("boom"); };'] },
  ]) {
    const failing = await openPage(browser, options);
    await failing.page.click('#updates');
    await failing.page.waitForFunction(() => document.getElementById('toast').textContent === 'Update check failed');
    s = await seen(failing.page);
    assert.deepEqual([s.open, s.badge, failing.errors], [false, false, []]);
    await failing.close();
  }
});

test('manual check from About: the About body stays until the answer replaces it', async () => {
  const answer = deferred();
  const panel = await openPage(browser, { bridge: fakeBridge([UP_TO_DATE, () => answer.promise]) });
  const { page } = panel;
  await page.click('#about');
  await page.click('#modalBody button:text-is("Check for updates")');
  let s = await seen(page);
  assert.deepEqual([s.open, s.body[1], s.toast], [true, 'h2#modalTitle Kestrune', 'Checking for updates…']);
  // The toast sits beneath the backdrop.
  const [toastZ, backZ] = await page.evaluate(() => ['#toast', '#modalBack'].map((id) =>
    Number(getComputedStyle(document.querySelector(id)).zIndex)));
  assert.ok(toastZ < backZ);
  answer.resolve(UP_TO_DATE);
  await page.waitForSelector('#modalTitle:text-is("You’re up to date")');
  assert.equal(checks(panel), 2);
  await panel.close();
});

test('order and concurrency: late answers reopen, each answer sets the body, the badge stays', async () => {
  const first = deferred();
  const second = deferred();
  const third = deferred();
  const panel = await openPage(browser, {
    bridge: fakeBridge([UP_TO_DATE, () => first.promise, () => second.promise, () => third.promise]) });
  const { page } = panel;

  // Two manual checks in flight, answered in reverse order: two toasts, two calls,
  // and the body set by each answer in turn.
  await page.click('#updates');
  await page.click('#updates');
  assert.equal((await seen(page)).toast, 'Checking for updates…');
  second.resolve(UP_TO_DATE);
  await page.waitForSelector('#modalTitle:text-is("You’re up to date")');
  assert.equal((await seen(page)).badge, false);

  // Closed before the first answers: that answer opens the dialog again.
  await page.click('#modalX');
  assert.equal((await seen(page)).open, false);
  first.resolve(RECORD);
  await page.waitForSelector('#modalTitle:text-is("Update available")');
  let s = await seen(page);
  assert.deepEqual([s.open, s.badge], [true, true]);
  assert.equal(checks(panel), 3);

  // A later check that fails leaves the badge shown.
  await page.keyboard.press('Escape');
  await page.click('#updates');
  third.resolve({ ok: false, current: '8.0.0.0', newer: false, error: 'no connection' });
  await page.waitForSelector('#modalTitle:text-is("Couldn’t check for updates")');
  s = await seen(page);
  assert.deepEqual([s.body[1], s.badge], ['p.upd-msg no connection', true]);
  assert.deepEqual(panel.errors, []);
  await panel.close();
});

test('the badge stays after the quiet check found a newer version, whatever later checks say', async () => {
  const later = [UP_TO_DATE, () => { throw new Error('bridge gone'); }, null];
  const panel = await openPage(browser, { bridge: fakeBridge([RECORD, ...later]) });
  const { page } = panel;
  await page.waitForFunction(() => !document.getElementById('updBadge').hidden);
  for (let i = 0; i < later.length; i++) {
    await page.keyboard.press('Escape');
    await page.click('#updates');
    await settle(page);
    assert.equal((await seen(page)).badge, true, `after answer ${i}`);
  }
  await panel.close();
});

test('closing: backdrop, close button, Escape from anywhere; clicks inside the box never close', async () => {
  const panel = await openPage(browser, { bridge: fakeBridge([UP_TO_DATE, { ...RECORD, about: 'A note.' }]) });
  const { page } = panel;
  const isOpen = async () => (await seen(page)).open;
  // Escape's default is never taken by the dialog; a listener on window runs last.
  await page.evaluate(() => {
    window.__escPrevented = [];
    window.addEventListener('keydown', (e) => { if (e.key === 'Escape') window.__escPrevented.push(e.defaultPrevented); });
  });

  await page.click('#updates');
  await page.waitForSelector('#modalBack:not([hidden])');
  const box = await page.$eval('#modalBack .modal', (el) => { const r = el.getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; });
  const insides = [
    ['heading text', () => page.click('#modalTitle')],
    ['message', () => page.click('#modalBody .upd-msg')],
    ['note', () => page.click('#modalBody .upd-note')],
    ['logo', () => page.click('#modalBody .about-logo')],
    ['empty space near the box\'s corner', () => page.mouse.click(box[0] + 18, box[1] + box[3] - 6)],
    ['empty space beside the buttons', () => page.mouse.click(box[0] + 8, box[1] + box[3] - 30)],
  ];
  for (const [label, click] of insides) {
    await click();
    assert.equal(await isOpen(), true, label);
  }

  const openAgain = async () => {
    if (!(await isOpen())) await page.click('#about');
    assert.equal(await isOpen(), true);
  };
  const closers = [
    ['backdrop', () => page.mouse.click(5, 5)],
    ['backdrop just below the box', async () => {
      const r = await page.$eval('#modalBack .modal', (el) => el.getBoundingClientRect().toJSON());
      await page.mouse.click(r.x + r.width / 2, r.bottom + 6);
    }],
    ['close button', () => page.click('#modalX')],
    ['Close button of the body', () => page.click('#modalBody button:text-is("Close")')],
    ['Escape with the focus on the page', async () => { await page.evaluate(() => document.activeElement.blur()); await page.keyboard.press('Escape'); }],
    ['Escape with the focus in the dialog', async () => { await page.focus('#modalBody .chip-link'); await page.keyboard.press('Escape'); }],
    ['Escape with the focus on a header button', async () => { await page.focus('#theme'); await page.keyboard.press('Escape'); }],
  ];
  for (const [label, close] of closers) {
    await openAgain();
    await close();
    assert.equal(await isOpen(), false, label);
  }
  // Escape with the dialog closed changes nothing.
  await page.keyboard.press('Escape');
  assert.equal(await isOpen(), false);
  assert.deepEqual(await page.evaluate(() => window.__escPrevented.some(Boolean)), false);
  assert.deepEqual(panel.errors, []);
  await panel.close();
});

test('keys with the dialog open: Escape in the search field also clears the search, "/" still focuses it', async () => {
  const panel = await openPage(browser);
  const { page } = panel;
  await page.fill('#q', 'dns');
  const filtered = await page.$$eval('#main .card', (els) => els.length);
  await page.click('#about');
  await page.focus('#q');
  await page.keyboard.press('Escape');
  assert.equal((await seen(page)).open, false);
  assert.equal(await page.$eval('#q', (q) => q.value), '');
  assert.ok(await page.$$eval('#main .card', (els) => els.length) > filtered, 'the full catalogue is back');

  await page.click('#about');
  await page.evaluate(() => document.activeElement.blur());
  await page.keyboard.press('/');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'q');
  assert.equal(await page.$eval('#q', (q) => q.value), '', 'the slash is not typed');
  assert.equal((await seen(page)).open, true);
  assert.deepEqual(panel.errors, []);
  await panel.close();
});

test('openModal wires the action attributes of any element, reading data-open at the click', async () => {
  const panel = await openPage(browser, { bridge: fakeBridge(), expose: ['openModal', 'markUpdate'] });
  const { page } = panel;
  await page.evaluate(() => window.__krn.openModal(
    '<h2 id="modalTitle">T</h2><span id="o" data-open="https://a.example/">o</span>' +
    '<em id="k" data-check>k</em><p id="c" data-close>c</p>'));
  await page.evaluate(() => document.getElementById('o').setAttribute('data-open', 'https://b.example/'));
  await page.click('#o');
  assert.deepEqual(runs(panel), [['https://b.example/']]);
  await page.click('#k');
  assert.equal((await seen(page)).toast, 'Checking for updates…');
  assert.equal(checks(panel), 2);
  await page.click('#c');
  assert.equal((await seen(page)).open, false);
  assert.equal(await page.$eval('#modalBody', (el) => el.children.length), 4, 'the body stays until the next opening');

  // markUpdate: true shows, false hides, no badge is no error.
  const badge = await page.evaluate(() => {
    const { markUpdate } = window.__krn;
    const out = [];
    markUpdate(true); out.push(!document.getElementById('updBadge').hidden);
    markUpdate(false); out.push(!document.getElementById('updBadge').hidden);
    document.getElementById('updBadge').remove();
    markUpdate(true);
    return out;
  });
  assert.deepEqual(badge, [true, false]);
  assert.deepEqual(panel.errors, []);
  await panel.close();
});

test('screenshots: About and each update body in both themes', async () => {
  const bodies = [
    ['about', null],
    ['update-available', { ...RECORD, about: 'Faster search, a new Network category and 14 more entries.' }],
    ['up-to-date', UP_TO_DATE],
    ['update-failed', { ok: false, current: '8.0.0.0', newer: false, error: 'HTTP/1.1 503 Service Unavailable' }],
  ];
  for (const colorScheme of ['light', 'dark']) {
    for (const [name, record] of bodies) {
      const panel = await openPage(browser, { colorScheme, bridge: fakeBridge([UP_TO_DATE, record]) });
      const { page } = panel;
      await page.click(record ? '#updates' : '#about');
      await page.waitForSelector('#modalBack:not([hidden]) #modalTitle');
      await page.evaluate(() => document.querySelector('#modalBody img')?.decode());
      await page.mouse.move(0, 0);
      await shot(page, `dialog-${name}-${colorScheme}`, { animations: 'disabled' });
      await panel.close();
    }
  }
});
