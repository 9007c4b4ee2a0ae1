// The page's own tooltips, from an element's data-tip. Never from a title attribute: the web
// engine shows a native tooltip for a title as soon as the pointer rests, on top of this one,
// and an unpainted native tooltip window takes the clicks meant for the element below it.
export function mountTooltips() {
  const tip = document.createElement('div');
  tip.className = 'tooltip';
  tip.setAttribute('role', 'tooltip');
  tip.hidden = true;
  document.body.append(tip);
  let owner = null;
  let timer = 0;
  // The element pressed last: it shows no tooltip again until the pointer has left it.
  let pressed = null;

  function hide() {
    clearTimeout(timer);
    owner = null;
    tip.hidden = true;
  }

  function show(el) {
    owner = el;
    tip.textContent = el.dataset.tip;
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
    timer = setTimeout(() => { if (el.isConnected && el.dataset.tip) show(el); }, delay);
  }

  document.addEventListener('pointerover', (e) => {
    const el = e.target.closest?.('[data-tip]');
    if (el && el !== owner && el !== pressed) schedule(el, 450);
  });
  document.addEventListener('pointerout', (e) => {
    if (owner && !owner.contains(e.relatedTarget)) hide();
    if (pressed && !pressed.contains(e.relatedTarget)) pressed = null;
  });
  // Only keyboard focus shows a tooltip: a click also focuses its button.
  document.addEventListener('focusin', (e) => {
    hide();
    const el = e.target.closest?.('[data-tip]');
    if (el && el !== pressed && e.target.matches?.(':focus-visible')) schedule(el, 150);
  });
  document.addEventListener('pointerdown', (e) => { pressed = owner || e.target.closest?.('[data-tip]') || null; }, { capture: true, passive: true });
  for (const type of ['pointerdown', 'keydown', 'wheel']) document.addEventListener(type, hide, { capture: true, passive: true });
}
