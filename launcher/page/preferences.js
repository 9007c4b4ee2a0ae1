// Notification preferences: three categories kept per account in browser storage. Errors and
// categories outside the three always show.
import { $, setText, setDisabled } from './dom.js';

export const CATEGORIES = ['world', 'chronicle', 'installationComplete'];

// Reads the stored record; every category is on unless the record holds false for it.
export function readPreferences(raw) {
  const prefs = { world: true, chronicle: true, installationComplete: true };
  if (typeof raw !== 'string' || raw.length > 256) return prefs;
  let record;
  try { record = JSON.parse(raw); } catch { return prefs; }
  if (!record || typeof record !== 'object' || Array.isArray(record)) return prefs;
  for (const c of CATEGORIES) if (record[c] === false) prefs[c] = false;
  return prefs;
}

export function allowed(prefs, category, kind) {
  if (kind === 'bad') return true;
  if (!CATEGORIES.includes(category)) return true;
  return prefs ? prefs[category] !== false : true;
}

export function createPreferences(ctx) {
  const { state } = ctx;
  let prefs = null;
  let key = null;
  let storeFailed = false;
  let status = '';

  function refresh() {
    const k = state.account ? ctx.shell.prefKey() : null;
    if (k !== key || !state.account) {
      key = k;
      storeFailed = false;
      status = '';
      if (!key) prefs = null;
      else {
        let raw = null;
        try { raw = ctx.storage.getItem(`${key}.notificationPreferences`); } catch { raw = null; }
        prefs = readPreferences(raw);
      }
    }
    paint();
  }

  function store() {
    if (!key) return;
    try {
      if (CATEGORIES.every((c) => prefs[c])) ctx.storage.removeItem(`${key}.notificationPreferences`);
      else ctx.storage.setItem(`${key}.notificationPreferences`, JSON.stringify(prefs));
      storeFailed = false;
      status = 'Saved for this account on this PC.';
    } catch {
      storeFailed = true;
      status = 'Applied for this visit only.';
    }
    paint();
  }

  function set(category, on) {
    if (!prefs || !CATEGORIES.includes(category)) return;
    prefs[category] = !!on;
    store();
  }

  function restore() {
    if (!prefs) return;
    for (const c of CATEGORIES) prefs[c] = true;
    store();
  }

  function paint() {
    for (const c of CATEGORIES) {
      const box = $(`pref-${c}`);
      if (!box) continue;
      box.checked = !!prefs && prefs[c];
      box.disabled = !prefs;
    }
    setText('pref-status', status);
    setDisabled('pref-restore', !prefs || !(CATEGORIES.some((c) => !prefs[c]) || storeFailed));
  }

  function open(section) {
    ctx.view('forge', 'launcher');
    const heading = $(section === 'downloads' ? 'forge-downloads' : 'forge-notifications');
    heading?.scrollIntoView({ block: 'start' });
  }

  return {
    refresh, set, restore, open,
    allowNotice: (category, kind) => allowed(state.account ? prefs : null, category, kind),
    get prefs() { return prefs; },
  };
}
