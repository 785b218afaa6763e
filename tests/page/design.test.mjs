// The page's look: theme resolution with its token values, the two breakpoints,
// the hidden dialog, reduced motion, and screenshots of the shell kept as artifacts.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, styleOf, shot } from './lib.mjs';

const browser = await launchBrowser();
after(() => browser.close());

const TOKENS = {
  //               light      dark
  '--ground':        ['#f5f7fa', '#0c0f14'],
  '--surface':       ['#ffffff', '#141a23'],
  '--surface-2':     ['#eef1f5', '#1b222d'],
  '--ink':           ['#0f141b', '#e7edf5'],
  '--muted':         ['#5b6673', '#93a0b1'],
  '--faint':         ['#8a95a3', '#68758a'],
  '--border':        ['#e2e7ee', '#232c39'],
  '--border-strong': ['#cdd5df', '#313d4e'],
  '--accent':        ['#1f6feb', '#4c9bff'],
  '--accent-ink':    ['#ffffff', '#06101f'],
  '--accent-soft':   ['#e8f0fe', '#16273f'],
  '--launch':        ['#1a7f4b', '#3fca86'],
  '--launch-soft':   ['#e4f4ea', '#0f2b1e'],
  '--cmd':           ['#b25e09', '#f0a44a'],
  '--cmd-soft':      ['#fbeede', '#2c2113'],
  '--web':           ['#6d3fc4', '#b191f2'],
  '--web-soft':      ['#efe8fb', '#211a35'],
  '--shadow':        ['0 1px 2px rgba(16,22,30,.06), 0 8px 24px rgba(16,22,30,.06)',
                      '0 1px 2px rgba(0,0,0,.4), 0 10px 30px rgba(0,0,0,.35)'],
};
const rgb = (hex) => `rgb(${[1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(', ')})`;

// What the page shows of its theme: every token, the colours a few elements
// actually get, and which of the theme button's drawings is displayed.
async function themeSeen(page) {
  return page.evaluate((names) => {
    const root = getComputedStyle(document.documentElement);
    const cs = (sel) => getComputedStyle(document.querySelector(sel));
    return {
      tokens: Object.fromEntries(names.map((n) => [n, root.getPropertyValue(n).trim()])),
      ground: cs('body').backgroundColor,
      ink: cs('body').color,
      field: cs('#q').backgroundColor,
      accent: cs('.name b').color,
      badge: cs('.badge').backgroundColor,
      sun: cs('#theme .sun').display,
      moon: cs('#theme .moon').display,
    };
  }, Object.keys(TOKENS));
}

function assertTheme(seen, theme, label) {
  const i = theme === 'light' ? 0 : 1;
  assert.deepEqual(seen.tokens, Object.fromEntries(Object.entries(TOKENS).map(([n, v]) => [n, v[i]])), label);
  assert.deepEqual(
    [seen.ground, seen.ink, seen.field, seen.accent, seen.badge],
    ['--ground', '--ink', '--surface', '--accent', '--cmd'].map((n) => rgb(TOKENS[n][i])), label);
  assert.deepEqual([seen.sun, seen.moon], theme === 'light' ? ['block', 'none'] : ['none', 'block'], label);
}

test('themes: the system scheme by default, data-theme overriding it either way', async () => {
  // [system scheme, data-theme, theme shown]
  const cases = [
    ['light', null, 'light'],
    ['dark', null, 'dark'],
    ['dark', 'light', 'light'],
    ['light', 'dark', 'dark'],
    ['dark', 'dark', 'dark'],
    ['light', 'light', 'light'],
  ];
  for (const scheme of ['light', 'dark']) {
    const panel = await openPage(browser, { colorScheme: scheme });
    for (const [s, attr, shown] of cases.filter((c) => c[0] === scheme)) {
      await panel.page.evaluate((a) => {
        if (a) document.documentElement.setAttribute('data-theme', a);
        else document.documentElement.removeAttribute('data-theme');
      }, attr);
      assertTheme(await themeSeen(panel.page), shown, `system ${s}, data-theme ${attr}`);
    }
    await panel.close();
  }
});

test('themes: a change of the system setting is followed live, unless data-theme holds', async () => {
  const panel = await openPage(browser, { colorScheme: 'light' });
  const page = panel.page;
  assertTheme(await themeSeen(page), 'light', 'start');
  await page.emulateMedia({ colorScheme: 'dark' });
  assertTheme(await themeSeen(page), 'dark', 'system turned dark');
  await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'light'));
  assertTheme(await themeSeen(page), 'light', 'forced light');
  await page.emulateMedia({ colorScheme: 'light' });
  await page.emulateMedia({ colorScheme: 'dark' });
  assertTheme(await themeSeen(page), 'light', 'forced light through system changes');
  await panel.close();
});

test('the fixed values: fonts, card radius and the page font', async () => {
  const panel = await openPage(browser);
  const v = await panel.page.evaluate(() => {
    const root = getComputedStyle(document.documentElement);
    const body = getComputedStyle(document.body);
    return {
      sans: root.getPropertyValue('--sans').trim(),
      mono: root.getPropertyValue('--mono').trim(),
      r: root.getPropertyValue('--r').trim(),
      body: [body.margin, body.fontSize, body.lineHeight],
      boxSizing: getComputedStyle(document.querySelector('.tools')).boxSizing,
      scroll: root.scrollBehavior,
    };
  });
  assert.equal(v.sans, 'system-ui, -apple-system, "Segoe UI", Roboto, Helvetica, Arial, sans-serif');
  assert.equal(v.mono, '"Cascadia Code", "Cascadia Mono", Consolas, SFMono-Regular, ui-monospace, Menlo, monospace');
  assert.equal(v.r, '12px');
  assert.deepEqual(v.body, ['0px', '15px', '22.5px']);
  assert.equal(v.boxSizing, 'border-box');
  assert.equal(v.scroll, 'smooth');
  await panel.close();
});

// Fills the empty containers the way the rendering code does, so that the
// rail, sections, cards and overlays can be measured and looked at.
// `nothing` puts the empty state with a toast in the main area instead of the
// cards; `dialog` opens the dialog with every kind of content in it.
async function fillShell(page, { nothing = false, dialog = false } = {}) {
  await page.evaluate(({ nothing, dialog }) => {
    const { svg } = window.__krn;
    const cats = [['all', 'All settings', 280], ['fav', 'Favorites', 1], ['wset', 'Windows 11 Settings', 69],
      ['wtool', 'Windows Tools', 43], ['cpl', 'Control Panel', 41], ['net', 'Networking', 19],
      ['diag', 'Diagnostics', 18], ['power', 'Power & Session', 13], ['admin', 'Server Admin', 20],
      ['ps', 'Terminal & Shell', 10], ['office', 'Outlook / Office', 20], ['web', 'Browsers', 11],
      ['fun', 'Fun & Extras', 6], ['vlt', 'Orvalith', 10]];
    document.getElementById('rail').innerHTML = '<div class="rail-h">Categories</div>' + cats.map(([id, n, c], i) =>
      `<button class="cat${i ? '' : ' on'}" data-id="${id}"><span class="dot"></span><span class="n">${
        n.replace(/&/g, '&amp;')}</span><span class="c">${c}</span></button>`).join('');
    document.getElementById('count').innerHTML = '<b>280</b> matches';
    const card = (n, d, cmd, k, fav) => `<div class="card"><div class="top"><h3>${n}</h3><span class="pill ${
      k === 'launch' ? 'launch' : k === 'web' ? 'web' : 'cmd'}">${k === 'launch' ? 'Opens' : k === 'web' ? 'Web' : 'Command'
    }</span></div><p>${d}</p><div class="chip"><span class="pfx">&gt; </span>${cmd}</div><div class="actions">` +
      `<button type="button" class="act launch">${svg('launch')}${k === 'web' ? 'Open' : 'Run'}</button>` +
      `<button type="button" class="act">${svg('copy')}Copy</button><span class="spacer"></span>` +
      `<button type="button" class="act fav${fav ? ' on' : ''}" title="Add to favourites" aria-pressed="${!!fav}">${
        svg('star')}</button></div></div>`;
    const section = (name, cards) => `<div class="sec-h"><h2>${name}</h2><span class="sub">${cards.length}</span>` +
      `<span class="rule"></span></div><div class="grid">${cards.join('')}</div>`;
    document.getElementById('main').innerHTML = nothing
      ? `<div class="empty">${svg('search')}<h3>Nothing found</h3><div>No settings match “zzz” in this category.</div>` +
        '<button type="button" class="act" id="clr">Clear filters</button></div>'
      : section('Windows 11 Settings', [
        card('Display', 'Resolution, scaling, multiple monitors &amp; HDR', 'ms-settings:display', 'launch', true),
        card('Power &amp; battery', 'Sleep, screen timeout &amp; battery saver', 'ms-settings:powersleep', 'launch'),
        card('Sign-in options', 'PIN, Windows Hello &amp; security key', 'ms-settings:signinoptions', 'launch'),
      ]) +
      section('Networking', [
        card('Flush DNS cache', 'Clear the resolver cache', 'ipconfig /flushdns', 'cmd', true),
        card('Windows Terminal (admin)', 'Elevated terminal in a new window',
          'powershell -Command "Start-Process wt -Verb RunAs -ArgumentList \'-w new\'"', 'cmd'),
        card('Telehack', 'Retro simulated 1980s shell &amp; net — still online', 'https://telehack.com/', 'web'),
      ]);
    if (nothing) {
      document.getElementById('count').innerHTML = '<b>0</b> matches';
      document.getElementById('updBadge').hidden = false;
      const toast = document.getElementById('toast');
      toast.innerHTML = svg('ok') + '<span>Update available: 8.1.0 — click ↻</span>';
      toast.classList.add('show');
    }
    if (dialog) {
      const logo = 'data:image/svg+xml,' + encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">' +
        '<rect width="24" height="24" fill="#1f6feb"/></svg>');
      document.getElementById('modalBody').innerHTML = `<img class="about-logo" alt="" src="${logo}">` +
        '<h2 id="modalTitle">Kestrune 8.0</h2><div class="about-ver">Version 8.0.0</div>' +
        '<p class="about-tag">A searchable panel of settings, tools &amp; commands.</p>' +
        '<button type="button" class="chip-link">orvalith.example</button>' +
        '<div class="upd-msg">You are running the latest version.</div><div class="upd-sub">Checked just now</div>' +
        '<div class="upd-note">The update server could not be reached.</div>' +
        '<div class="modal-actions"><button type="button" class="act primary">Download</button>' +
        '<button type="button" class="act">Close</button></div>' +
        '<div class="about-copy">© 2026 Orvalith. Free for personal and commercial use.</div>';
      document.getElementById('modalBack').hidden = false;
    }
  }, { nothing, dialog });
}

test('breakpoints: the rail becomes a strip at 860 px, version and counter go at 560 px', async () => {
  const panel = await openPage(browser, { expose: ['svg'] });
  const page = panel.page;
  await fillShell(page);
  const layout = () => page.evaluate(() => {
    const cs = (sel) => getComputedStyle(document.querySelector(sel));
    const rail = cs('#rail');
    return {
      columns: cs('.wrap').gridTemplateColumns.split(' ').length,
      rail: [rail.position, rail.flexDirection, rail.overflowX, rail.overflowY, rail.maxHeight],
      railH: cs('.rail-h').display,
      catBorder: cs('.cat').borderTopWidth,
      ver: cs('.ver').display,
      count: cs('#count').display,
      barPadding: cs('.bar-inner').padding,
    };
  });
  // [width, columns, rail, heading, category border, version, counter, header padding]
  const cases = [
    [1120, 2, ['sticky', 'column', 'auto', 'auto', '660px'], 'block', '0px', 'inline', 'block', '12px 20px'],
    [861, 2, ['sticky', 'column', 'auto', 'auto', '660px'], 'block', '0px', 'inline', 'block', '12px 20px'],
    [860, 1, ['static', 'row', 'auto', 'hidden', 'none'], 'none', '1px', 'inline', 'block', '12px 20px'],
    [561, 1, ['static', 'row', 'auto', 'hidden', 'none'], 'none', '1px', 'inline', 'block', '12px 20px'],
    [560, 1, ['static', 'row', 'auto', 'hidden', 'none'], 'none', '1px', 'none', 'none', '10px 14px'],
    [400, 1, ['static', 'row', 'auto', 'hidden', 'none'], 'none', '1px', 'none', 'none', '10px 14px'],
  ];
  for (const [width, columns, rail, railH, catBorder, ver, count, barPadding] of cases) {
    await page.setViewportSize({ width, height: 760 });
    assert.deepEqual(await layout(), { columns, rail, railH, catBorder, ver, count, barPadding }, `${width} px`);
  }

  // In the narrow layout the rail is one sideways-scrolling row above the cards.
  await page.setViewportSize({ width: 700, height: 760 });
  const strip = await page.evaluate(() => {
    const rail = document.getElementById('rail').getBoundingClientRect();
    const cats = [...document.querySelectorAll('.cat')].map((b) => b.getBoundingClientRect());
    const main = document.getElementById('main').getBoundingClientRect();
    const el = document.getElementById('rail');
    return { oneRow: cats.every((c) => Math.abs(c.top - cats[0].top) < 1), above: rail.bottom <= main.top,
             scrolls: el.scrollWidth > el.clientWidth,
             nameCap: Math.max(...[...document.querySelectorAll('.cat .n')].map((n) => n.getBoundingClientRect().width)) };
  });
  assert.deepEqual({ ...strip, nameCap: strip.nameCap <= 130 }, { oneRow: true, above: true, scrolls: true, nameCap: true });

  // At full width the version text sits on the product name's line.
  await page.setViewportSize({ width: 1120, height: 760 });
  const brand = await page.evaluate(() => {
    const n = document.querySelector('.name').getBoundingClientRect();
    const v = document.querySelector('.ver').getBoundingClientRect();
    return { after: v.left > n.right, sameLine: v.top < n.bottom && v.bottom > n.top };
  });
  assert.deepEqual(brand, { after: true, sameLine: true });
  await panel.close();
});

test('the dialog container, badge and toast stay out of sight at rest', async () => {
  const panel = await openPage(browser, { expose: ['svg'] });
  const page = panel.page;
  const seen = () => page.evaluate(() => {
    const back = document.getElementById('modalBack');
    const r = back.getBoundingClientRect();
    const cs = getComputedStyle(back);
    const toast = getComputedStyle(document.getElementById('toast'));
    return { display: cs.display, size: [r.width, r.height], z: cs.zIndex,
             badge: getComputedStyle(document.getElementById('updBadge')).display,
             toast: [toast.opacity, toast.pointerEvents] };
  });
  assert.deepEqual(await seen(), { display: 'none', size: [0, 0], z: '80', badge: 'none', toast: ['0', 'none'] });
  // Without `hidden` it covers the whole window and centres the dialog.
  await page.evaluate(() => { document.getElementById('modalBack').hidden = false; });
  const open = await seen();
  assert.deepEqual([open.display, open.size], ['flex', [1120, 760]]);
  const centred = await page.evaluate(() => {
    const m = document.querySelector('.modal').getBoundingClientRect();
    return Math.abs(m.left + m.width / 2 - 560) < 1 && Math.abs(m.top + m.height / 2 - 380) < 1 && m.width === 400;
  });
  assert.ok(centred, 'the dialog is 400 px wide and centred');
  await page.evaluate(() => { document.getElementById('modalBack').hidden = true; });
  assert.equal((await seen()).display, 'none');
  await panel.close();
});

test('reduced motion switches every transition off and scrolls instantly', async () => {
  const motion = async (reducedMotion) => {
    const panel = await openPage(browser, { expose: ['svg'], reducedMotion });
    await fillShell(panel.page);
    const picks = ['.card', '#toast', '.cat', '.act', '.act.fav svg', '#q', '.icon-btn'];
    const out = { scroll: (await styleOf(panel.page, 'html', 'scroll-behavior'))['scroll-behavior'] };
    for (const sel of picks) out[sel] = (await styleOf(panel.page, sel, 'transition-duration'))['transition-duration'];
    await panel.close();
    return out;
  };
  assert.deepEqual(await motion('no-preference'), {
    scroll: 'smooth',
    '.card': '0.15s, 0.15s, 0.12s',
    '#toast': '0.2s, 0.2s',
    '.cat': '0.13s, 0.13s',
    '.act': '0.13s, 0.13s, 0.13s, 0.13s',
    '.act.fav svg': '0.13s, 0.13s, 0.13s, 0.13s',
    '#q': '0.15s, 0.15s',
    '.icon-btn': '0.15s, 0.15s, 0.1s',
  });
  const reduced = await motion('reduce');
  assert.equal(reduced.scroll, 'auto');
  for (const [sel, d] of Object.entries(reduced)) if (sel !== 'scroll') assert.equal(d, '0s', sel);
});

test('screenshots of the shell in both themes, wide and narrow', async () => {
  for (const colorScheme of ['light', 'dark']) {
    for (const [width, fullPage] of [[1120, false], [500, true]]) {
      const panel = await openPage(browser, { expose: ['svg'], colorScheme, width, height: 760 });
      await panel.page.screenshot({ animations: 'disabled' }); // settles fonts before the fill
      await shot(panel.page, `shell-empty-${colorScheme}-${width}`);
      await fillShell(panel.page);
      await shot(panel.page, `shell-${colorScheme}-${width}`, { fullPage, animations: 'disabled' });
      await panel.close();
    }
    for (const view of ['nothing', 'dialog']) {
      const panel = await openPage(browser, { expose: ['svg'], colorScheme, reducedMotion: 'reduce' });
      await fillShell(panel.page, { [view]: true });
      await shot(panel.page, `shell-${view}-${colorScheme}-1120`, { animations: 'disabled' });
      assert.deepEqual(panel.errors, []);
      await panel.close();
    }
  }
});
