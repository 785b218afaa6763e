// Small lookups into the rendered panel, shared by the panel's tests.

// The card of entry `name` in the section titled `section` (a name may repeat
// across sections: "Sound" is in two).
export function card(page, section, name) {
  return page.locator(
    `xpath=//div[@class="sec-h"][h2=${xq(section)}]/following-sibling::div[@class="grid"][1]` +
    `/div[@class="card"][div[@class="top"]/h3=${xq(name)}]`);
}

function xq(s) {
  return s.includes('"') ? `'${s}'` : `"${s}"`;
}

// What the rail, the counter and the main area show right now.
export function view(page) {
  return page.evaluate(() => ({
    count: document.getElementById('count').textContent,
    rail: [...document.querySelectorAll('#rail .cat')].map((b) => ({
      id: b.dataset.id,
      label: b.querySelector('.n').textContent,
      n: Number(b.querySelector('.c').textContent),
      on: b.classList.contains('on'),
    })),
    sections: [...document.querySelectorAll('#main .sec-h')].map((h) => ({
      title: h.querySelector('h2').textContent,
      n: Number(h.querySelector('.sub').textContent),
      cards: [...h.nextElementSibling.querySelectorAll('.card h3')].map((t) => t.textContent),
    })),
    empty: document.querySelector('#main .empty div')?.textContent ?? null,
  }));
}

export function railCount(v, id) {
  return v.rail.find((b) => b.id === id).n;
}

// The names of every card shown, in order.
export function shownNames(v) {
  return v.sections.flatMap((s) => s.cards);
}

export async function search(page, text) {
  await page.fill('#q', text);
}

export async function clickCategory(page, id) {
  await page.click(`#rail .cat[data-id="${id}"]`);
}

// The toast's text and whether it is showing.
export function toastState(page) {
  return page.evaluate(() => {
    const t = document.getElementById('toast');
    return { text: t.textContent, shown: t.classList.contains('show') };
  });
}
