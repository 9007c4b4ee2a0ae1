// Small DOM helpers. Every helper does nothing when the element (or the document) is absent,
// so the page's logic also runs, and is tested, without a document.

export function $(id) {
  return globalThis.document ? document.getElementById(id) : null;
}

export function setText(id, text) {
  const el = typeof id === 'string' ? $(id) : id;
  if (el && el.textContent !== text) el.textContent = text;
}

export function setShown(id, shown) {
  const el = typeof id === 'string' ? $(id) : id;
  if (el) el.hidden = !shown;
}

export function setDisabled(id, disabled) {
  const el = typeof id === 'string' ? $(id) : id;
  if (el) el.disabled = !!disabled;
}

export function setData(id, name, value) {
  const el = typeof id === 'string' ? $(id) : id;
  if (!el) return;
  if (value === null || value === undefined || value === false) delete el.dataset[name];
  else el.dataset[name] = String(value);
}

// The children with a blank between each two (empty ones left out), so that their texts stay
// separate words for screen readers and copying whatever the layout shows.
export function spaced(children) {
  const out = [];
  for (const child of children) {
    if (child === '' || child === null || child === undefined) continue;
    if (out.length) out.push(' ');
    out.push(child);
  }
  return out;
}

export function make(tag, props = {}, children = []) {
  const el = document.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (k === 'text') el.textContent = v;
    else if (k === 'dataset') Object.assign(el.dataset, v);
    else if (k in el) el[k] = v;
    else el.setAttribute(k, v);
  }
  for (const c of children) el.append(c);
  return el;
}
