// Navigation history, notices, toasts and the per-account keys of the launcher page.
import { $, setText, setShown, make } from './dom.js';
import { text } from './messages.js';

export const HISTORY_LIMIT = 35;

// Back/forward history of visited views: a visit that differs from the current entry drops the
// forward entries and is appended; at most 35 entries are kept.
export function createHistory() {
  let entries = [];
  let index = -1;
  return {
    visit(name) {
      if (index >= 0 && entries[index] === name) return;
      entries = entries.slice(0, index + 1);
      entries.push(name);
      if (entries.length > HISTORY_LIMIT) entries.shift();
      index = entries.length - 1;
    },
    back() { if (index > 0) { index -= 1; return entries[index]; } return null; },
    forward() { if (index < entries.length - 1) { index += 1; return entries[index]; } return null; },
    clear() { entries = []; index = -1; },
    get length() { return entries.length; },
    get current() { return entries[index] ?? null; },
  };
}

// Notices: newest first, at most 35; the same title and detail within 30 s is dropped.
export function createNoticeList(now) {
  let list = [];
  return {
    add(title, detail, kind, target, category) {
      const t = now();
      if (list.some((n) => n.title === title && n.detail === detail && t - n.at < 30000)) return null;
      const notice = { title, detail: detail || '', kind: kind || 'info', target: target || null, category: category || null, at: t, read: false };
      list.unshift(notice);
      list = list.slice(0, 35);
      return notice;
    },
    get list() { return list; },
    set list(value) { list = value; },
    get unread() { return list.filter((n) => !n.read).length; },
    markAllRead() { for (const n of list) n.read = true; },
    clear() { list = []; },
  };
}

export function accountKey(site, username) {
  return `lumaris.hero.v1.${JSON.stringify([site ?? null, String(username ?? '').toLowerCase()])}`;
}

export function createShell(ctx) {
  const { state } = ctx;
  const history = createHistory();
  const notices = createNoticeList(ctx.now);
  const toasts = new Set();
  const shown = []; // the latest toasts, newest first (the document may be absent)

  function prefKey() {
    if (!state.account) return null;
    return accountKey(state.hello?.site, state.account.username ?? state.account.display_name);
  }

  function persistNotices() {
    const key = prefKey();
    if (!key) return;
    const kept = notices.list.filter((n) => n.target === 'world' || n.target === 'chronicle').slice(0, 20)
      .map(({ title, detail, kind, target, category, at }) => ({ title, detail, kind, target, category, at }));
    try { ctx.storage.setItem(`${key}.notices`, JSON.stringify(kept)); } catch { /* this visit only */ }
  }

  function restoreNotices() {
    const key = prefKey();
    if (!key) return;
    let stored = [];
    try { stored = JSON.parse(ctx.storage.getItem(`${key}.notices`) || '[]'); } catch { stored = []; }
    if (!Array.isArray(stored)) return;
    const now = ctx.now();
    const restored = stored.slice(0, 20).filter((n) => n && typeof n.title === 'string' && Number.isFinite(n.at) && n.at <= now && now - n.at < 7 * 86400000)
      .map((n) => ({ title: n.title.slice(0, 180), detail: String(n.detail ?? '').slice(0, 500), kind: n.kind, target: n.target, category: n.category, at: n.at, read: true }));
    notices.list = [...notices.list, ...restored].slice(0, 35);
    paintNotices();
  }

  function notice(title, detail, kind, target, category) {
    if (!state.account) return null;
    if (!ctx.preferences.allowNotice(category, kind)) return null;
    const n = notices.add(title, detail, kind, target, category);
    if (n) { persistNotices(); paintNotices(); }
    return n;
  }

  function toast(title, detail, kind = 'info', target = null, category = null) {
    notice(title, detail, kind, target, category);
    shown.unshift({ title, detail: detail || '', kind });
    shown.length = Math.min(shown.length, 20);
    const area = $('toasts');
    if (!area) return null;
    const el = make('div', { className: 'toast', role: kind === 'bad' ? 'alert' : 'status', dataset: { kind } }, [
      make('strong', { text: title }), make('span', { text: detail || '' }),
    ]);
    if (target) { el.dataset.view = target; el.tabIndex = 0; }
    area.append(el);
    toasts.add(el);
    el.timer = setTimeout(() => dismissToast(el), 5200);
    return el;
  }

  function dismissToast(el) {
    if (!el || !toasts.has(el)) return;
    toasts.delete(el);
    clearTimeout(el.timer);
    el.classList.add('leaving');
    setTimeout(() => el.remove(), 400);
  }

  function clearToasts() {
    shown.length = 0;
    for (const el of [...toasts]) { toasts.delete(el); clearTimeout(el.timer); el.remove(); }
  }

  function paintNotices() {
    const unread = notices.unread;
    const bell = $('bell');
    if (bell) {
      bell.dataset.unread = unread ? '1' : '';
      bell.setAttribute('aria-label', unread ? `Notifications, ${text('unread', { count: unread })}` : 'Notifications');
    }
    setText('notice-unread', unread ? text('unread', { count: unread }) : '');
    const list = $('notice-list');
    if (!list) return;
    setShown('notice-empty', notices.list.length === 0);
    list.replaceChildren(...notices.list.map((n) => {
      const open = make('button', { type: 'button', className: 'notice-open' }, [
        make('time', { text: new Date(n.at).toLocaleTimeString([], { hour: 'numeric', minute: '2-digit' }) }),
        make('strong', { text: n.title }), make('span', { text: n.detail }),
      ]);
      open.addEventListener('click', () => { n.read = true; paintNotices(); if (n.target) ctx.activate(n.target); });
      const dismiss = make('button', { type: 'button', className: 'notice-dismiss', 'aria-label': 'Dismiss', text: '×' });
      dismiss.addEventListener('click', () => { notices.list = notices.list.filter((x) => x !== n); persistNotices(); paintNotices(); });
      return make('li', { dataset: { read: n.read ? '1' : '', kind: n.kind } }, [open, dismiss]);
    }));
  }

  // The account's notices and history end with it; toasts are cleared at sign-out.
  function reset() {
    notices.clear();
    history.clear();
    paintNotices();
  }

  return {
    history, notices, shown, prefKey, notice, toast, dismissToast, clearToasts, restoreNotices, paintNotices, reset,
    markAllRead() { notices.markAllRead(); paintNotices(); },
  };
}
