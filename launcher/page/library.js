// The Library: the one game this launcher serves as a card with its state, facts, a favourite
// mark and collections, kept per account and site in browser storage.
import { $, setText, setShown, setDisabled, make } from './dom.js';
import { sha256Hex, patchingLocal, releaseName } from './format.js';
import { isActivePhase } from './operations.js';

const DAY = 86400000;
const EDITIONS = { unreal: 'Lumaris Unreal', remastered: 'Legacy Vulkan', classic: 'Classic' };

export function normalName(name) {
  return String(name).normalize('NFKC').trim().toLowerCase();
}

export function defaultLibrary() {
  return { layout: 'grid', favorite: false, lastPlayed: 0, collections: [] };
}

export function cleanLibrary(record, now) {
  const out = defaultLibrary();
  if (!record || typeof record !== 'object' || Array.isArray(record)) return out;
  out.layout = record.layout === 'list' ? 'list' : 'grid';
  out.favorite = record.favorite === true;
  const lp = record.lastPlayed;
  out.lastPlayed = typeof lp === 'number' && Number.isFinite(lp) && lp > 0 && lp <= now ? lp : 0;
  const seen = new Set();
  if (Array.isArray(record.collections)) {
    for (const c of record.collections.slice(0, 30)) {
      if (!c || typeof c.name !== 'string') continue;
      const name = c.name.trim().slice(0, 40);
      const norm = normalName(name);
      if (!name || seen.has(norm)) continue;
      seen.add(norm);
      out.collections.push({ name, member: c.member === true });
    }
  }
  return out;
}

// The status line of the card, first match wins.
export function libraryStatus(s) {
  if (s.playing) return 'Running';
  if (s.starting) return 'Starting';
  if (s.phase === 'error') return 'Check needs attention';
  if (s.phase === 'paused') return 'Download paused';
  if (s.phase === 'cancelled') return 'Update cancelled';
  if (isActivePhase(s.phase) && s.phase !== 'idle') {
    return { manifest: 'Checking for updates', verify: 'Verifying files', download: 'Downloading update', install: 'Installing update', retry: 'Retrying download' }[s.phase] || 'Installation in progress';
  }
  if (s.phase === 'available') return 'Update available';
  if (s.availability === 'missing') return 'Not installed in the configured folder';
  if (s.availability === 'unknown') return 'Checking installation';
  if (s.checked) return 'Ready on this PC';
  return 'Installed · checking readiness';
}

export function createLibrary(ctx) {
  const { state } = ctx;
  let prefs = defaultLibrary();
  let key = null;
  let scope = null;
  let filter = 'all';
  let search = '';
  let message = '';
  let installedVersion = '';
  let updatedAt = 0;
  let gameDir = null;

  function availability() {
    const kind = state.hello?.client;
    if (kind === 'missing') return 'missing';
    return EDITIONS[kind] ? 'installed' : 'unknown';
  }

  async function syncScope() {
    const username = state.account?.username;
    const site = state.hello?.site;
    const next = state.account ? JSON.stringify([site, username ?? null]) : null;
    if (next === scope) return;
    scope = next;
    prefs = defaultLibrary();
    filter = 'all'; search = ''; message = ''; key = null;
    if (typeof username === 'string' && site) {
      const launch = prefs.lastPlayed;
      try {
        const k = `lumaris.library.v1.${await sha256Hex(JSON.stringify([site, username.toLowerCase()]))}`;
        if (scope !== next) return;
        key = k;
        const raw = ctx.storage.getItem(key);
        const stored = cleanLibrary(raw ? JSON.parse(raw) : null, ctx.now());
        stored.lastPlayed = Math.max(stored.lastPlayed, prefs.lastPlayed, launch);
        prefs = stored;
      } catch {
        message = 'Preferences are available for this visit only.';
      }
    }
    paint();
  }

  function store() {
    if (!key) return;
    try { ctx.storage.setItem(key, JSON.stringify(prefs)); } catch { message = 'Preferences are available for this visit only.'; }
  }

  function matches() {
    const avail = availability();
    const managed = !patchingLocal(state.hello);
    let ok;
    switch (filter) {
      case 'all': ok = true; break;
      case 'installed': ok = avail === 'installed'; break;
      case 'missing': ok = avail === 'missing'; break;
      case 'updates': ok = !!state.update && managed; break;
      case 'favorites': ok = prefs.favorite; break;
      case 'played': ok = prefs.lastPlayed > 0 && ctx.now() - prefs.lastPlayed <= 30 * DAY; break;
      case 'updated': ok = updatedAt > 0; break;
      default: {
        const c = prefs.collections.find((x) => `collection:${x.name}` === filter);
        ok = !!c && c.member;
      }
    }
    if (ok && search) {
      const hay = normalName(['Lumaris', EDITIONS[state.hello?.client] || 'Game client', state.hello?.channel || ''].join(' '));
      ok = hay.includes(normalName(search));
    }
    return ok;
  }

  function emptyTexts() {
    const avail = availability();
    if (search) return ['No matching games', 'Try the game title or client edition.'];
    if ((filter === 'installed' || filter === 'missing') && avail === 'unknown') return ['Checking installation', 'Waiting for the game folder report from the launcher.'];
    if (filter === 'favorites') return ['No favorite games yet', 'Use Favorite on a game to keep it here.'];
    if (filter === 'updates') {
      if (patchingLocal(state.hello)) return ['No reported updates', 'Website patching is disabled for this installation.'];
      if (state.patchPhase === 'error') return ['Update check unavailable', 'Installation has the last result and recovery options.'];
      return ['No reported updates', 'Change the filter to see the full library.'];
    }
    if (filter === 'missing') return ['No missing games', 'Change the filter to see the full library.'];
    if (filter === 'installed') return ['No detected installations', 'Change the filter to see the full library.'];
    if (filter === 'played') return ['No matching games', 'This account has no recorded launch in the last 30 days on this PC.'];
    if (filter === 'updated') return ['No matching games', 'No completed game update has been reported during this launcher visit.'];
    if (filter.startsWith('collection:')) return ['This collection is empty', 'Select this collection under Manage collections to include Lumaris.'];
    return ['No matching games', 'Change the filter to see the full library.'];
  }

  function paint() {
    if (state.hello && state.hello.gameDir !== gameDir) {
      if (gameDir !== null) { installedVersion = ''; updatedAt = 0; }
      gameDir = state.hello.gameDir;
    }
    const avail = availability();
    const kind = state.hello?.client;
    setText('lib-edition', EDITIONS[kind] || 'Game client');
    const status = libraryStatus({ playing: state.playing, starting: state.starting, phase: state.patchPhase, availability: avail, checked: state.patched });
    setText('lib-status', status);
    const canPlay = !!state.account && avail === 'installed' && state.patched && !isActivePhase(state.patchPhase)
      && !['paused', 'cancelled', 'error', 'available'].includes(state.patchPhase) && !state.starting && state.playButtonState?.enabled;
    setText('lib-main', canPlay ? 'Play game' : 'View installation');
    $('lib-main') && ($('lib-main').dataset.action = canPlay ? 'play' : 'installation');
    const fav = $('lib-favorite');
    if (fav) fav.setAttribute('aria-pressed', prefs.favorite ? 'true' : 'false');
    setText('lib-fact-client', EDITIONS[kind] || (avail === 'missing' ? 'Not detected' : 'Checking…'));
    setText('lib-fact-channel', state.hello?.channel || 'Unavailable');
    setText('lib-fact-folder', state.hello?.gameDir || 'Unavailable');
    setShown('lib-fact-version-row', avail === 'installed' && !!installedVersion);
    setText('lib-fact-version', installedVersion);
    setShown('lib-fact-played-row', prefs.lastPlayed > 0);
    setText('lib-fact-played', prefs.lastPlayed > 0 ? new Date(prefs.lastPlayed).toLocaleString() : '');
    setShown('lib-fact-updated-row', updatedAt > 0);
    setText('lib-fact-updated', updatedAt > 0 ? new Date(updatedAt).toLocaleString() : '');
    const shown = !!state.account && matches();
    setShown('lib-card', shown);
    setShown('lib-empty', !!state.account && !shown);
    const [title, body] = emptyTexts();
    setText('lib-empty-title', title);
    setText('lib-empty-text', body);
    setText('lib-count', shown ? '1 game' : '0 games');
    const grid = $('lib-layout-grid');
    const list = $('lib-layout-list');
    grid?.setAttribute('aria-pressed', prefs.layout === 'grid' ? 'true' : 'false');
    list?.setAttribute('aria-pressed', prefs.layout === 'list' ? 'true' : 'false');
    const shelf = $('lib-shelf');
    if (shelf) shelf.dataset.layout = prefs.layout;
    paintFilter();
    paintCollections();
    setText('lib-message', message);
  }

  function paintFilter() {
    const select = $('lib-filter');
    if (!select) return;
    const group = $('lib-filter-collections');
    if (group) {
      const want = JSON.stringify(prefs.collections.map((c) => c.name));
      if (group.dataset.names !== want) {
        group.dataset.names = want;
        group.replaceChildren(...prefs.collections.map((c) => make('option', { value: `collection:${c.name}`, text: c.name })));
      }
      group.hidden = prefs.collections.length === 0;
    }
    if (select.value !== filter) select.value = filter;
  }

  function paintCollections() {
    const list = $('lib-collections');
    if (!list) return;
    list.replaceChildren(...prefs.collections.map((c, i) => {
      const box = make('input', { type: 'checkbox', checked: c.member, 'aria-label': `Include Lumaris in ${c.name}` });
      box.addEventListener('change', () => { prefs.collections[i].member = box.checked; store(); paint(); });
      const remove = make('button', { type: 'button', text: 'Remove', className: 'link' });
      remove.addEventListener('click', () => removeCollection(c.name));
      return make('li', {}, [make('label', {}, [box, make('span', { text: c.name })]), remove]);
    }));
  }

  function createCollection(name) {
    const clean = String(name).trim().slice(0, 40);
    if (!clean) return false;
    if (prefs.collections.length >= 30 || prefs.collections.some((c) => normalName(c.name) === normalName(clean))) {
      message = 'Use a distinct collection name.';
      paint();
      return false;
    }
    prefs.collections.push({ name: clean, member: true });
    message = `Added Lumaris to ${clean}.`;
    store();
    paint();
    return true;
  }

  function removeCollection(name) {
    prefs.collections = prefs.collections.filter((c) => c.name !== name);
    filter = 'all';
    message = `Removed collection ${name}.`;
    store();
    paint();
  }

  return {
    async refresh() { await syncScope(); paint(); },
    paint,
    receivePatch(msg) {
      if (msg.phase === 'done') {
        if (msg.client === 'missing' || state.hello?.client === 'missing') { installedVersion = ''; updatedAt = 0; return; }
        if (EDITIONS[state.hello?.client] && !patchingLocal(state.hello)) {
          installedVersion = releaseName(msg) || installedVersion;
          if (state.patchMode !== 'repair' && (msg.changed || msg.removed)) updatedAt = ctx.now();
        }
      }
    },
    played() { if (state.account) { prefs.lastPlayed = ctx.now(); store(); } },
    setFilter(value) { filter = value; paint(); },
    setSearch(value) { search = String(value).slice(0, 180); paint(); },
    toggleFavorite() { prefs.favorite = !prefs.favorite; store(); paint(); },
    setLayout(layout) { prefs.layout = layout === 'list' ? 'list' : 'grid'; store(); paint(); },
    createCollection, removeCollection,
    get prefs() { return prefs; },
  };
}
