// The Chronicle: news and patch notes from the realm feed (or the dispatch cache), with a search,
// filters and read marks kept per account on this PC.
import { $, setText, setShown, setDisabled, make, spaced } from './dom.js';
import { sha256Hex } from './format.js';

const CATEGORY = { news: 'News', event: 'Event', update: 'Update', maintenance: 'Maintenance' };
export const READ_LIMIT = 250;

function usable(list) {
  return Array.isArray(list) && list.every((e) => e && typeof e === 'object' && typeof e.title === 'string');
}

// The records of the feed's news and notes (sources live, last or cache), pinned first, newest first.
export function chronicleRecords({ feed, stale, cached }) {
  const records = [];
  const groups = {};
  for (const group of ['news', 'notes']) {
    let list = null;
    let source = null;
    if (feed && usable(feed[group])) { list = feed[group]; source = stale ? 'last' : 'live'; }
    else if (cached && usable(cached[group])) { list = cached[group]; source = 'cache'; }
    groups[group] = source;
    for (const item of list || []) {
      const title = item.title.trim();
      if (!title) continue;
      const dateText = typeof item.date === 'string' ? item.date : '';
      const when = Date.parse(dateText);
      if (group === 'news') {
        const link = typeof item.path === 'string' && /^\/news\/[a-z0-9-]+$/.test(item.path) ? item.path : null;
        records.push({
          key: JSON.stringify(link ? ['news', link] : ['news', ['', title, dateText]]), group, title, link, when, source,
          category: CATEGORY[item.category] || 'News', version: '', body: typeof item.summary === 'string' ? item.summary.trim() : '', pinned: item.pinned === true,
        });
      } else {
        const version = typeof item.version === 'string' ? item.version.trim() : '';
        records.push({
          key: JSON.stringify(['notes', [version, title, dateText]]), group, title, link: '/patch-notes', when, source,
          category: 'Patch notes', version, body: typeof item.body === 'string' ? item.body.trim() : '', pinned: false,
        });
      }
    }
  }
  const time = (r) => (Number.isFinite(r.when) ? r.when : 0);
  records.sort((a, b) => (b.pinned - a.pinned) || (time(b) - time(a)));
  return { records, groups };
}

// What the reader shows around a record's body: its label and where the copy came from.
export function chronicleDetail(record, cachedAt) {
  return {
    label: record.group === 'notes' ? 'Patch excerpt' : 'Article summary',
    origin: record.source === 'cache' ? `Saved on this PC · ${new Date(cachedAt ?? 0).toLocaleString()}`
      : record.source === 'last' ? 'Last received copy' : '',
  };
}

// Read marks: text keys under 4096 characters, the last 250.
export function cleanMarks(value) {
  if (!Array.isArray(value)) return [];
  return value.filter((k) => typeof k === 'string' && k.length < 4096).slice(-READ_LIMIT);
}

export function createJournal(ctx) {
  let records = [];
  let groups = {};
  let marks = [];
  let marksKey = null;
  let identity = null;
  let storageFailed = false;
  let marksLoading = false;
  let loading = Promise.resolve();
  let filter = 'all';
  let unreadOnly = false;
  let search = '';
  let selected = null;

  function update(input) {
    ({ records, groups } = chronicleRecords(input));
    paint();
  }

  // The read marks of the account now signed in; the returned promise settles once they are
  // loaded, also for a repeated call while the first one still loads them.
  function setIdentity(site, account) {
    const id = account ? JSON.stringify([site, account.username ?? null]) : null;
    if (id !== identity) loading = loadMarks(id, site, account);
    return loading;
  }

  async function loadMarks(id, site, account) {
    identity = id;
    marks = []; marksKey = null; selected = null; filter = 'all'; search = ''; unreadOnly = false; storageFailed = false;
    if (account && typeof account.username === 'string') {
      marksLoading = true;
      paint();
      const key = `lumaris.chronicle.read.1.${await sha256Hex(JSON.stringify([site, account.username]))}`;
      if (identity !== id) return;
      marksLoading = false;
      marksKey = key;
      try { marks = cleanMarks(JSON.parse(ctx.storage.getItem(key) || '[]')); } catch { marks = []; }
    }
    paint();
  }

  function toggleRead(key) {
    const at = marks.indexOf(key);
    if (at >= 0) marks.splice(at, 1);
    else { marks.push(key); if (marks.length > READ_LIMIT) marks.splice(0, marks.length - READ_LIMIT); }
    if (marksKey) {
      try { ctx.storage.setItem(marksKey, JSON.stringify(marks)); storageFailed = false; } catch { storageFailed = true; }
    }
    paint();
  }

  function visible() {
    const q = search.toLowerCase();
    return records.filter((r) => (filter === 'all' || (filter === 'news' ? r.group === 'news' : r.group === 'notes'))
      && (!unreadOnly || !marks.includes(r.key))
      && (!q || [r.title, r.category, r.version, r.body].some((t) => t.toLowerCase().includes(q))));
  }

  function paint() {
    const parts = [];
    if (Object.values(groups).includes('live')) parts.push('Realm publications');
    if (Object.values(groups).includes('last')) parts.push('Last received dispatches');
    if (Object.values(groups).includes('cache')) parts.push(`Saved on this PC · ${new Date(ctx.state.cachedDispatches?.at ?? 0).toLocaleString()}`);
    if (groups.news && !groups.notes) parts.push('Patch notes unavailable');
    if (!groups.news && groups.notes) parts.push('News unavailable');
    setText('chronicle-state', parts.length ? parts.join(' · ') : 'Dispatches unavailable. Retry the world report.');
    const shown = visible();
    if (!shown.some((r) => r.key === selected)) selected = shown[0]?.key ?? null;
    setText('chronicle-count', `${shown.length} ${shown.length === 1 ? 'dispatch' : 'dispatches'}`);
    const list = $('chronicle-list');
    if (!list) return;
    list.replaceChildren(...shown.map((r) => {
      const read = marks.includes(r.key);
      const row = make('button', { type: 'button', className: 'dispatch', 'aria-pressed': r.key === selected ? 'true' : 'false' }, spaced([
        make('small', { text: `${r.pinned ? `Pinned · ${r.category}` : r.category} · ${read ? 'Read' : 'Unread'}` }),
        make('strong', { text: r.title }),
        Number.isFinite(r.when) ? make('time', { text: new Date(r.when).toLocaleDateString([], { month: 'short', day: 'numeric' }) }) : '',
      ]));
      row.addEventListener('click', () => { selected = r.key; paint(); });
      return make('li', {}, [row]);
    }));
    const r = shown.find((x) => x.key === selected);
    setShown('chronicle-detail', !!r);
    setShown('chronicle-empty', !r);
    if (!r) {
      const any = Object.values(groups).some(Boolean);
      setText('chronicle-empty', !any ? 'Dispatches unavailable' : (search || unreadOnly) ? 'No matching dispatches'
        : filter === 'notes' ? 'No patch notes published' : filter === 'news' ? 'No news published' : 'No dispatches published');
      return;
    }
    setText('chronicle-detail-kind', r.version ? `${r.category} · ${r.version}` : r.category);
    setText('chronicle-detail-title', r.title);
    setText('chronicle-detail-date', Number.isFinite(r.when) ? `Published ${new Date(r.when).toLocaleDateString([], { dateStyle: 'long' })}` : 'Publication date unavailable');
    const detail = chronicleDetail(r, ctx.state.cachedDispatches?.at);
    setShown('chronicle-detail-pinned', r.pinned);
    setText('chronicle-detail-label', detail.label);
    setText('chronicle-detail-body', r.body || (r.group === 'notes' ? 'No excerpt supplied.' : 'No summary supplied.'));
    setText('chronicle-detail-origin', detail.origin);
    setShown('chronicle-detail-origin', !!detail.origin);
    const toggle = $('chronicle-read');
    if (toggle) {
      toggle.textContent = marks.includes(r.key) ? 'Mark unread' : 'Mark as read';
      toggle.disabled = marksLoading;
      toggle.onclick = () => toggleRead(r.key);
    }
    const link = $('chronicle-link');
    if (link) { link.hidden = !r.link; if (r.link) link.setAttribute('href', r.link); link.textContent = r.group === 'notes' ? 'Full patch notes' : 'Full article'; }
    setShown('chronicle-visit-only', storageFailed);
  }

  return {
    update, setIdentity, toggleRead, paint,
    setFilter(value) { filter = value; paint(); },
    setSearch(value) { search = String(value).slice(0, 180); paint(); },
    setUnreadOnly(on) { unreadOnly = !!on; paint(); },
    get marks() { return marks; },
    get records() { return records; },
  };
}
