// The public realm feed: realm condition, world services, the Chronicle's dispatches and the
// Realm home's cards. The feed is read through the launcher's proxied /api/launcher/feed route.
import { $, setText, setShown, setData, make, spaced } from './dom.js';

export const CONDITION_TEXT = { unknown: 'Status unavailable', stale: 'Last known report', offline: 'Realm offline', partial: 'Partial outage', online: 'Realm online' };

function sampleOf(feed) {
  const s = feed?.status;
  if (!s || typeof s.login !== 'boolean' || typeof s.world !== 'boolean') return null;
  if (!Number.isSafeInteger(s.checked_at) || s.checked_at <= 0) return null;
  return s;
}

export function realmCondition(feed, stale, now) {
  const s = sampleOf(feed);
  if (!s) return 'unknown';
  if (stale || now - s.checked_at * 1000 > 120000) return 'stale';
  const up = (s.login ? 1 : 0) + (s.world ? 1 : 0);
  return ['offline', 'partial', 'online'][up];
}

// "Starts in 1d 2h", "3h 5m" or "12m", counted in whole minutes rounded up.
export function countdown(ms) {
  const minutes = Math.max(0, Math.ceil(ms / 60000));
  const d = Math.floor(minutes / 1440);
  const h = Math.floor((minutes % 1440) / 60);
  const m = minutes % 60;
  if (d >= 1) return `Starts in ${d}d ${h}h`;
  if (minutes >= 60) return `Starts in ${h}h ${m}m`;
  return `Starts in ${m}m`;
}

// The faction split caption, or null when the sample cannot show one.
export function factionSplit(revav, ozur) {
  if (!Number.isSafeInteger(revav) || !Number.isSafeInteger(ozur) || revav < 0 || ozur < 0) return null;
  if (revav + ozur === 0) return { pct: null, caption: 'No characters counted in either faction' };
  const pct = Math.round((100 * revav) / (revav + ozur));
  return { pct, caption: `${pct.toLocaleString()}% Revav · ${(100 - pct).toLocaleString()}% Ozur` };
}

export function usableList(list) {
  return Array.isArray(list) && list.every((e) => e && typeof e === 'object' && typeof e.title === 'string');
}

export function isChatInvite(link) {
  const prefixes = ['https://discord.gg/', 'https://discord.com/invite/'];
  const p = prefixes.find((x) => typeof link === 'string' && link.startsWith(x));
  if (!p) return false;
  return /^[A-Za-z0-9-]{1,100}$/.test(link.slice(p.length));
}

export function createFeed(ctx) {
  const { state } = ctx;
  state.feed = null;
  state.stale = false;
  let busy = false;
  let realmBaseline = null;
  let pinnedBaseline;

  function cacheKey() { return `lumaris.chronicle.1.${state.hello?.site ?? ''}`; }

  function loadCache() {
    try {
      const c = JSON.parse(ctx.storage.getItem(cacheKey()) || 'null');
      const now = ctx.now();
      if (c && Number.isFinite(c.at) && c.at <= now && now - c.at < 14 * 86400000 && usableList(c.news) && usableList(c.notes)) state.cachedDispatches = c;
    } catch { /* no cache */ }
  }

  function cut(v) { return typeof v === 'string' ? v.slice(0, 1500) : false; }

  function updateCache(feed) {
    if (!usableList(feed.news) || !usableList(feed.notes)) return;
    const news = feed.news.slice(0, 5).map((a) => ({ title: cut(a.title), summary: cut(a.summary), category: cut(a.category), pinned: a.pinned === true, date: cut(a.date), path: cut(a.path) }));
    const notes = feed.notes.slice(0, 5).map((n) => ({ title: cut(n.title), version: cut(n.version), body: cut(n.body), date: cut(n.date) }));
    const old = state.cachedDispatches;
    const now = ctx.now();
    if (old && now - old.at < 3600000 && JSON.stringify({ news: old.news, notes: old.notes }) === JSON.stringify({ news, notes })) return;
    state.cachedDispatches = { at: now, news, notes };
    try { ctx.storage.setItem(cacheKey(), JSON.stringify(state.cachedDispatches)); } catch { /* ignored */ }
  }

  async function load() {
    if (busy) return;
    busy = true;
    setData('feed-refresh', 'busy', '1');
    const result = await ctx.api('/api/launcher/feed');
    busy = false;
    setData('feed-refresh', 'busy', null);
    const d = result.data;
    if (result.ok && d && typeof d === 'object' && !Array.isArray(d) && ('status' in d || 'news' in d)) {
      state.feed = d;
      state.stale = false;
      updateCache(d);
    } else {
      state.stale = true;
    }
    paint(true);
  }

  function articles() {
    const fresh = state.feed && usableList(state.feed.news) ? state.feed.news : null;
    return fresh || state.cachedDispatches?.news || null;
  }

  function paint(fromRead = false) {
    const now = ctx.now();
    const feed = state.feed;
    const condition = realmCondition(feed, state.stale, now);
    state.realm = condition;
    const s = sampleOf(feed);
    const line = `${CONDITION_TEXT[condition]} · ${s ? `Sampled ${new Date(s.checked_at * 1000).toLocaleString()}` : 'Retry to check the realm.'}`;
    for (const id of ['bar-realm', 'login-world-line', 'world-line']) setText(id, id === 'bar-realm' ? CONDITION_TEXT[condition] : line);
    for (const id of ['bar-realm', 'world-line', 'home-realm']) setData(id, 'condition', condition);
    const service = (v) => (!s ? 'Unknown' : v ? 'Reachable' : 'Unreachable');
    setText('world-login', service(s?.login));
    setText('world-world', service(s?.world));
    const count = (v) => (Number.isSafeInteger(v) && v >= 0 ? v.toLocaleString() : '—');
    setText('world-online', count(feed?.status?.online));
    setText('world-revav', count(feed?.status?.revav));
    setText('world-ozur', count(feed?.status?.ozur));
    const rates = feed?.rates;
    setText('world-rates', rates && Number.isFinite(rates.exp) && Number.isFinite(rates.drop) ? `${rates.exp}× / ${rates.drop}×` : '—');
    paintBattle(now);
    const split = s ? factionSplit(feed.status.revav, feed.status.ozur) : null;
    const old = s && (state.stale || now - s.checked_at * 1000 > 120000 || s.checked_at * 1000 > now);
    setShown('world-split', !!split);
    if (split) {
      setText('world-split-caption', split.caption + (old ? ' · Last sample' : ''));
      const bar = $('world-split-bar');
      if (bar) { bar.hidden = split.pct === null; bar.style.transform = `scaleX(${(split.pct ?? 0) / 100})`; }
    }
    setText('home-realm', CONDITION_TEXT[condition]);
    setText('home-online', count(feed?.status?.online));

    const list = articles();
    let headline = 'Dispatches unavailable';
    if (list) {
      const lead = list.find((a) => a.pinned === true) || list[0];
      headline = !lead ? 'No news published' : state.stale ? `Last report · ${lead.title}` : lead.title;
    }
    setText('home-headline', headline);
    paintChronicle();
    const activity = feed?.activity;
    const ticker = $('world-activity');
    if (ticker) {
      if (Array.isArray(activity) && activity.length) {
        ticker.replaceChildren(...activity.filter((a) => a && typeof a.text === 'string').slice(0, 8).map((a) => make('li', { text: a.text, dataset: { kind: String(a.kind ?? '') } })));
      } else ticker.replaceChildren(make('li', { text: Array.isArray(activity) ? 'No recent activity reported.' : 'Activity unavailable.' }));
    }
    const invite = feed?.site?.discord;
    state.chatInvite = isChatInvite(invite) ? invite : null;
    for (const id of ['menu-discord', 'rail-discord']) {
      const el = $(id);
      if (el) { el.hidden = !state.chatInvite; if (state.chatInvite) el.setAttribute('href', state.chatInvite); }
    }
    if (state.account && fromRead) raiseNotices(condition, list);
    if (state.account) ctx.operations?.syncPlay();
  }

  function paintBattle(now) {
    const at = Number.isFinite(state.feed?.grb_at) ? state.feed.grb_at * 1000 : NaN;
    if (at > now) {
      const when = new Date(at);
      setText('battle-date', when.toLocaleString([], { weekday: 'short', month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit', timeZoneName: 'short' }));
      setText('battle-countdown', countdown(at - now) + (state.stale ? ' · Last received schedule' : ''));
      setText('home-battle', when.toLocaleString([], { weekday: 'long', hour: 'numeric', minute: '2-digit', timeZoneName: 'short' }) + (state.stale ? ' · last report' : ''));
    } else {
      setText('battle-date', '—');
      setText('battle-countdown', Number.isFinite(at) ? 'Awaiting a new start time · The last published start time has passed.' : 'Awaiting a new start time · The realm has not supplied a schedule.');
      setText('home-battle', 'Schedule unavailable');
    }
  }

  function raiseNotices(condition, list) {
    if (['online', 'partial', 'offline'].includes(condition)) {
      if (realmBaseline && realmBaseline !== condition) {
        ctx.shell.notice(CONDITION_TEXT[condition], 'The realm service report changed.', condition === 'online' ? 'ok' : 'warn', 'world', 'world');
      }
      realmBaseline = condition;
    }
    if (!state.stale && list) {
      const lead = list.find((a) => a.pinned === true);
      const mark = lead ? lead.path || lead.title : null;
      if (pinnedBaseline !== undefined && mark && mark !== pinnedBaseline) {
        ctx.shell.notice('Pinned in Chronicle', lead.title, 'info', 'chronicle', 'chronicle');
      }
      pinnedBaseline = mark;
    }
  }

  function paintChronicle() {
    ctx.journal?.update({ feed: state.feed, stale: state.stale, cached: state.cachedDispatches });
    paintHomeNews();
    ctx.discover?.paint();
  }

  // The Realm home's latest news, newest patch note and maintenance banner.
  function paintHomeNews() {
    const records = ctx.journal?.records || [];
    const news = records.filter((r) => r.group === 'news').slice(0, 3);
    const list = $('home-news');
    if (list) {
      const date = (r) => (Number.isFinite(r.when) ? new Date(r.when).toLocaleDateString([], { month: 'short', day: 'numeric' }) : '');
      if (news.length) {
        list.replaceChildren(...news.map((r) => make('li', {}, spaced([
          make('small', { text: [r.pinned ? 'Pinned' : '', r.category, date(r)].filter(Boolean).join(' · ') }), make('strong', { text: r.title }),
        ]))));
      } else {
        list.replaceChildren(make('li', { text: !state.feed && !state.stale ? 'Checking for news…' : state.feed ? 'No news published.' : 'News is unavailable right now.' }));
      }
      const note = records.find((r) => r.group === 'notes');
      setShown('home-note', !!note);
      if (note) setText('home-note', `Patch notes · ${note.version ? `${note.version} · ` : ''}${note.title}`);
    }
    const maintenance = records.find((r) => /maint/i.test(r.category) && r.source !== 'cache');
    setShown('home-maintenance', !!maintenance);
    if (maintenance) setText('home-maintenance-text', `${maintenance.category} · ${maintenance.title}`);
  }

  function clearCache() {
    try {
      ctx.storage.removeItem(cacheKey());
      const key = ctx.shell.prefKey();
      if (key) ctx.storage.removeItem(`${key}.notices`);
      state.cachedDispatches = null;
      ctx.toast('Cached news cleared', 'Saved news and notices were removed from this PC.', 'ok');
    } catch {
      ctx.toast('Could not clear cached news', 'Browser storage is unavailable.', 'bad');
    }
  }

  // Palette entries: one per dispatch; each opens the Chronicle.
  function commands() {
    const out = [];
    for (const a of articles() || []) {
      if (!String(a.title).trim()) continue;
      out.push({ name: a.title.trim(), hint: ['News', a.pinned === true ? 'Pinned' : ''].filter(Boolean).join(' · '), run: () => ctx.view('chronicle') });
    }
    const notes = (state.feed && usableList(state.feed.notes) ? state.feed.notes : state.cachedDispatches?.notes) || [];
    for (const n of notes) {
      if (!String(n.title).trim()) continue;
      out.push({ name: n.title.trim(), hint: ['Patch notes', String(n.version ?? '').trim()].filter(Boolean).join(' · '), run: () => ctx.view('chronicle') });
    }
    const release = state.pendingUpdate?.release || state.update?.release || state.clientVersion;
    if (state.account && state.releaseNotes && release) {
      out.push({ name: `Client release ${release}`, hint: 'Signed client release notes', run: () => ctx.view('installation') });
    }
    out.push({ name: 'Event agenda', hint: 'Published realm calendar', run: () => { ctx.view('world'); ctx.showAgenda?.(); } });
    return out;
  }

  return {
    load, paint, loadCache, clearCache, commands,
    markStale() { state.stale = true; paint(); },
    forgetBaselines() { realmBaseline = null; pinnedBaseline = undefined; },
  };
}
