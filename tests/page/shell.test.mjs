// The page's skeleton: head, static markup, the icon set, and the promises that
// it loads nothing from outside, exposes nothing and also works as a plain file.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, readPage, APP_URL } from './lib.mjs';

const browser = await launchBrowser();
after(() => browser.close());

const norm = (s) => s.replace(/\s+/g, ' ').trim();

test('head: language, metas, favicon and title', async () => {
  const panel = await openPage(browser);
  const head = await panel.page.evaluate(() => {
    const meta = (n) => document.querySelector(`meta[name="${n}"]`)?.getAttribute('content');
    const icon = document.querySelector('link[rel="icon"]').getAttribute('href');
    return {
      doctype: document.doctype?.name,
      lang: document.documentElement.lang,
      charset: document.querySelector('meta[charset]')?.getAttribute('charset'),
      firstInHead: document.head.firstElementChild.outerHTML,
      viewport: meta('viewport'),
      description: meta('description'),
      colorScheme: meta('color-scheme'),
      icon,
      title: document.title,
      styles: document.querySelectorAll('style').length,
      external: document.querySelectorAll('link[rel="stylesheet"], script[src], img[src^="http"]').length,
    };
  });
  assert.equal(head.doctype, 'html');
  assert.equal(head.lang, 'en');
  assert.equal(head.charset, 'utf-8');
  assert.equal(head.firstInHead, '<meta charset="utf-8">');
  assert.equal(head.viewport, 'width=device-width, initial-scale=1');
  assert.equal(head.description,
    'Kestrune 8.0 - a modern, searchable web panel of Windows 11 settings, classic tools, network diagnostics and commands. By Orvalith.');
  assert.equal(head.colorScheme, 'light dark');
  assert.equal(head.title, 'Kestrune 8.0');
  assert.equal(head.styles, 1);
  assert.equal(head.external, 0);

  // The favicon: a percent-encoded SVG document whose one text is the control-knobs emoji.
  const prefix = 'data:image/svg+xml,';
  assert.ok(head.icon.startsWith(prefix), head.icon);
  const body = head.icon.slice(prefix.length);
  assert.doesNotMatch(body, /[<>"\s]/, 'the SVG body is percent-encoded');
  const doc = await panel.page.evaluate((src) => {
    const d = new DOMParser().parseFromString(src, 'image/svg+xml');
    const t = d.querySelector('text');
    return { viewBox: d.documentElement.getAttribute('viewBox'), y: t.getAttribute('y'),
             size: t.getAttribute('font-size'), text: t.textContent, error: !!d.querySelector('parsererror') };
  }, decodeURIComponent(body));
  assert.deepEqual(doc, { viewBox: '0 0 100 100', y: '0.9em', size: '90', text: '\u{1F39B}\u{FE0F}', error: false });
  await panel.close();
});

test('body: the static markup in order, with its ids, roles, labels and texts', async () => {
  // The markup as written, before the script fills the rail, counter and main area.
  const panel = await openPage(browser, { html: readPage().replace(/<script>[\s\S]*<\/script>/, '<script></script>') });
  const page = panel.page;
  const s = await page.evaluate(() => {
    const $ = (sel) => document.querySelector(sel);
    const attrs = (el, ...names) => Object.fromEntries(names.map((n) => [n, el.getAttribute(n)]));
    return {
      bodyOrder: [...document.body.children].map((el) => el.tagName.toLowerCase() +
        (el.id ? '#' + el.id : '') + (el.className ? '.' + el.className.replace(/ /g, '.') : '')),
      barGroups: [...$('header.bar > .bar-inner').children].map((el) => el.className),
      logo: attrs($('.brand > span.logo'), 'aria-hidden'),
      brandText: $('.brand > .logo + *').textContent,
      name: $('.brand .name').textContent,
      nameB: $('.brand .name > b')?.textContent,
      ver: $('.brand .ver').textContent,
      search: [...$('.search').children].map((el) => el.tagName.toLowerCase() + (el.id ? '#' + el.id : '') +
        (el.getAttribute('class') ? '.' + el.getAttribute('class') : '')),
      q: attrs($('#q'), 'type', 'placeholder', 'autocomplete', 'spellcheck', 'aria-label'),
      kbd: $('.search .kbd').textContent,
      tools: [...$('.tools').children].map((el) => el.id),
      count: { cls: $('#count').className, tag: $('#count').tagName, text: $('#count').textContent },
      buttons: ['updates', 'about', 'theme'].map((id) => ({ id, cls: $('#' + id).className, type: $('#' + id).type,
        ...attrs($('#' + id), 'title', 'aria-label') })),
      badge: { parent: $('#updBadge').parentElement.id, cls: $('#updBadge').className, tag: $('#updBadge').tagName,
               hidden: $('#updBadge').hidden },
      themeDrawings: [...$('#theme').children].map((el) => el.tagName.toLowerCase() + '.' + el.getAttribute('class')),
      rail: { tag: $('#rail').tagName, cls: $('#rail').className, label: $('#rail').getAttribute('aria-label'),
              empty: $('#rail').childNodes.length === 0, parent: $('#rail').parentElement.className },
      main: { tag: $('#main').tagName, empty: $('#main').childNodes.length === 0,
              after: $('#main').previousElementSibling.id },
      modal: { back: attrs($('#modalBack'), 'class', 'hidden'),
               dialog: attrs($('#modalBack > .modal'), 'role', 'aria-modal', 'aria-labelledby'),
               inner: [...$('#modalBack > .modal').children].map((el) => el.id),
               x: { cls: $('#modalX').className, type: $('#modalX').type, label: $('#modalX').getAttribute('aria-label'),
                    text: $('#modalX').textContent },
               body: $('#modalBody').childNodes.length },
      toast: { ...attrs($('#toast'), 'role', 'aria-live'), tag: $('#toast').tagName, empty: $('#toast').childNodes.length === 0 },
    };
  });

  assert.deepEqual(s.bodyOrder, ['header.bar', 'div.wrap', 'footer', 'div#modalBack.modal-back', 'div#toast', 'script']);
  assert.deepEqual(s.barGroups, ['brand', 'search', 'tools']);
  assert.deepEqual(s.logo, { 'aria-hidden': 'true' });
  // Name and version are inline in one wrapper, one space apart.
  assert.equal(s.brandText, 'Kestrune v8.0.0 · WINDOWS APP');
  assert.equal(s.name, 'Kestrune');
  assert.ok(s.nameB && 'Kestrune'.slice(1, -1).includes(s.nameB), `emphasised middle part: ${s.nameB}`);
  assert.equal(s.ver, 'v8.0.0 · WINDOWS APP');
  assert.deepEqual(s.search, ['svg', 'input#q', 'span.kbd']);
  assert.deepEqual(s.q, { type: 'text', placeholder: 'Search 250+ settings, tools & commands…', autocomplete: 'off',
    spellcheck: 'false', 'aria-label': 'Search' });
  assert.equal(s.kbd, '/');
  assert.deepEqual(s.tools, ['count', 'updates', 'about', 'theme']);
  assert.deepEqual(s.count, { cls: 'count', tag: 'SPAN', text: '' });
  assert.deepEqual(s.buttons, [
    { id: 'updates', cls: 'icon-btn', type: 'button', title: 'Check for updates', 'aria-label': 'Check for updates' },
    { id: 'about', cls: 'icon-btn', type: 'button', title: 'About', 'aria-label': 'About Kestrune' },
    { id: 'theme', cls: 'icon-btn', type: 'button', title: 'Toggle theme', 'aria-label': 'Toggle light/dark theme' },
  ]);
  assert.deepEqual(s.badge, { parent: 'updates', cls: 'badge', tag: 'SPAN', hidden: true });
  assert.deepEqual(s.themeDrawings, ['svg.sun', 'svg.moon']);
  assert.deepEqual(s.rail, { tag: 'NAV', cls: 'rail', label: 'Categories', empty: true, parent: 'wrap' });
  assert.deepEqual(s.main, { tag: 'MAIN', empty: true, after: 'rail' });
  assert.deepEqual(s.modal, {
    back: { class: 'modal-back', hidden: '' },
    dialog: { role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'modalTitle' },
    inner: ['modalX', 'modalBody'],
    x: { cls: 'modal-x', type: 'button', label: 'Close', text: '×' },
    body: 0,
  });
  assert.deepEqual(s.toast, { role: 'status', 'aria-live': 'polite', tag: 'DIV', empty: true });
  assert.deepEqual(panel.errors, []);
  await panel.close();
});

test('footer: the note, the credit and its two links', async () => {
  const panel = await openPage(browser);
  const page = panel.page;
  const f = await page.evaluate(() => {
    const blocks = [...document.querySelector('footer').children];
    const note = blocks[0];
    return {
      blocks: blocks.map((el) => el.className),
      note: note.textContent,
      bold: [...note.querySelectorAll('b')].map((b) => b.textContent),
      noteKids: [...note.children].every((el) => el.tagName === 'B'),
      leadColor: getComputedStyle(note.querySelector('b')).color,
      ink: getComputedStyle(document.body).color,
      restColor: getComputedStyle(note.querySelectorAll('b')[1]).color,
      credit: blocks[1].innerText,
      creditAlign: getComputedStyle(blocks[1]).textAlign,
      links: [...blocks[1].querySelectorAll('a')].map((a) => ({ text: a.textContent, href: a.href,
        target: a.getAttribute('target'), rel: a.getAttribute('rel') })),
    };
  });
  assert.deepEqual(f.blocks, ['note', 'credit']);
  assert.equal(norm(f.note), 'How launching works. Click Run to open any item directly. A few items (SFC, DISM, ' +
    'network resets) need administrator rights — right-click Kestrune.exe and choose Run as administrator first. ' +
    'Use Copy to grab any command.');
  assert.deepEqual(f.bold, ['How launching works.', 'Run', 'Kestrune.exe', 'Run as administrator', 'Copy']);
  assert.ok(f.noteKids);
  assert.equal(f.leadColor, f.ink, 'the lead-in is in the ink colour');
  assert.notEqual(f.restColor, f.ink, 'the other bold runs keep the muted footer colour');
  assert.equal(f.credit, 'A modern reimagining of the Kestrune\nby Orvalith · v8.0.0');
  assert.equal(f.creditAlign, 'right');
  assert.deepEqual(f.links.map((l) => [l.text, l.target, l.rel]),
    [['Kestrune', '_blank', 'noopener'], ['Orvalith', '_blank', 'noopener']]);
  for (const l of f.links) assert.match(l.href, /^https:\/\/[^\s"]+$/);

  // A click opens a new window that cannot reach back to the panel, and the
  // panel stays where it is.
  for (const text of ['Kestrune', 'Orvalith']) {
    const [popup] = await Promise.all([page.waitForEvent('popup'), page.click(`footer .credit a:text-is("${text}")`)]);
    assert.equal(await popup.evaluate(() => window.opener), null);
    await popup.close();
  }
  assert.equal(page.url(), APP_URL);
  assert.deepEqual(panel.requests.sort(), f.links.map((l) => l.href).sort(),
    'the links alone asked for outside addresses');
  await panel.close();
});

test('the page loads nothing, exposes nothing and also runs as a plain file', async () => {
  // Own properties of window on an empty document at the same origin are the baseline.
  const blank = await openPage(browser, { html: '<!doctype html><title>x</title><p id="q">x</p>' });
  const baseline = new Set(await blank.page.evaluate(() => Object.getOwnPropertyNames(window)));
  await blank.close();

  const panel = await openPage(browser);
  const added = await panel.page.evaluate((base) => Object.getOwnPropertyNames(window).filter((n) => !base.includes(n)),
    [...baseline]);
  assert.deepEqual(added, []);
  assert.deepEqual(panel.requests, [], 'no request beyond the page itself');
  assert.deepEqual(panel.errors, []);
  await panel.close();

  const file = await openPage(browser, { fromFile: true });
  assert.match(file.page.url(), /^file:\/\/.*\/page\/index\.html$/);
  assert.deepEqual(file.errors, []);
  assert.equal(await file.page.title(), 'Kestrune 8.0');
  await file.close();
});

test('svg: the five icons, and nothing for any other name', async () => {
  const panel = await openPage(browser, { expose: ['svg', '$'] });
  const icons = await panel.page.evaluate(() => {
    const out = {};
    for (const name of ['copy', 'launch', 'star', 'search', 'ok']) {
      const host = document.createElement('div');
      host.innerHTML = window.__krn.svg(name);
      const el = host.firstElementChild;
      out[name] = {
        count: host.childNodes.length,
        tag: el.namespaceURI === 'http://www.w3.org/2000/svg' && el.tagName,
        viewBox: el.getAttribute('viewBox'),
        fill: el.getAttribute('fill'),
        stroke: el.getAttribute('stroke'),
        width: el.getAttribute('stroke-width'),
        caps: el.getAttribute('stroke-linecap'),
        joins: el.getAttribute('stroke-linejoin'),
        shapes: [...el.children].map((c) => c.tagName).join(' '),
      };
    }
    return out;
  });
  const expect = {
    copy: ['2', 'round', 'round', 'rect path'],
    launch: ['2', 'round', 'round', 'path path'],
    star: ['2', null, 'round', 'polygon'],
    search: ['2', 'round', null, 'circle path'],
    ok: ['2.4', 'round', 'round', 'path'],
  };
  for (const [name, [width, caps, joins, shapes]] of Object.entries(expect)) {
    assert.deepEqual(icons[name], { count: 1, tag: 'svg', viewBox: '0 0 24 24', fill: 'none', stroke: 'currentColor',
      width, caps, joins, shapes }, name);
  }

  const others = await panel.page.evaluate(() => ['', 'Copy', 'sun', 'toString', '__proto__', 'constructor', undefined, null, 1]
    .map((n) => window.__krn.svg(n)));
  assert.deepEqual(others, others.map(() => ''));

  // The search field's magnifier is the same drawing as svg("search"), and $
  // finds within an element or else in the whole document.
  const same = await panel.page.evaluate(() => {
    const { svg, $ } = window.__krn;
    const host = document.createElement('div');
    host.innerHTML = svg('search');
    const drawn = $('.search > svg');
    return {
      drawing: drawn.innerHTML === host.firstElementChild.innerHTML,
      strokes: ['stroke-width', 'stroke-linecap', 'stroke-linejoin']
        .every((a) => drawn.getAttribute(a) === host.firstElementChild.getAttribute(a)),
      q: $('#q') === document.getElementById('q'),
      within: $('.kbd', $('.search')) === document.querySelector('.search .kbd'),
      outside: $('#q', $('footer')),
      none: $('#nothing'),
    };
  });
  assert.deepEqual(same, { drawing: true, strokes: true, q: true, within: true, outside: null, none: null });
  await panel.close();
});
