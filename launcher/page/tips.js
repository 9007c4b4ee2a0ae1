// The page's own tooltips: an element's title is held aside while its tooltip shows, so the
// system draws none, and put back afterwards unless a script set a new one.
export function mountTooltips() {
  const tip = document.createElement('div');
  tip.className = 'tooltip';
  tip.setAttribute('role', 'tooltip');
  tip.hidden = true;
  document.body.append(tip);
  let owner = null;
  let held = '';
  let timer = 0;
  // The element pressed last: it shows no tooltip again until the pointer has left it.
  let pressed = null;

  function hide() {
    clearTimeout(timer);
    if (owner && !owner.hasAttribute('title')) owner.setAttribute('title', held);
    owner = null;
    tip.hidden = true;
  }

  function show(el) {
    owner = el;
    held = el.getAttribute('title');
    el.removeAttribute('title');
    tip.textContent = held;
    tip.hidden = false;
    const open = document.querySelector('dialog[open]');
    (open || document.body).append(tip);
    const r = el.getBoundingClientRect();
    const t = tip.getBoundingClientRect();
    let top = r.bottom + 8;
    if (top + t.height > innerHeight - 8) top = r.top - 8 - t.height;
    const left = Math.min(Math.max(8, r.left + r.width / 2 - t.width / 2), innerWidth - 8 - t.width);
    tip.style.transform = `translate(${Math.round(left)}px, ${Math.round(top)}px)`;
  }

  function schedule(el, delay) {
    hide();
    timer = setTimeout(() => { if (el.isConnected && el.getAttribute('title')) show(el); }, delay);
  }

  document.addEventListener('pointerover', (e) => {
    const el = e.target.closest?.('[title]');
    if (el && el !== owner && el !== pressed) schedule(el, 450);
  });
  document.addEventListener('pointerout', (e) => {
    if (owner && !owner.contains(e.relatedTarget)) hide();
    if (pressed && !pressed.contains(e.relatedTarget)) pressed = null;
  });
  // Only keyboard focus shows a tooltip: a click also focuses its button.
  document.addEventListener('focusin', (e) => {
    hide();
    const el = e.target.closest?.('[title]');
    if (el && el !== pressed && e.target.matches?.(':focus-visible')) schedule(el, 150);
  });
  document.addEventListener('pointerdown', (e) => { pressed = owner || e.target.closest?.('[title]') || null; }, { capture: true, passive: true });
  for (const type of ['pointerdown', 'keydown', 'wheel']) document.addEventListener(type, hide, { capture: true, passive: true });
}
