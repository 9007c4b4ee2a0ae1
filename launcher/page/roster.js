// Hero Hall: the signed-in account's roster, the hero Play enters directly, the memory of that
// choice per account on this PC, and the roster changes after a game session.
import { $, setText, setShown, setDisabled, make } from './dom.js';

const FACTIONS = { revav: 'Ruruvivu za Revav', ozur: 'Rovov ez Ozur' };

export function validHero(h) {
  return !!h && typeof h === 'object' && Number.isSafeInteger(h.id) && typeof h.name === 'string' && h.name !== ''
    && Number.isInteger(h.slot) && h.slot >= 0 && h.slot <= 4 && Number.isInteger(h.level) && typeof h.class === 'string'
    && (h.faction === undefined || h.faction === 'revav' || h.faction === 'ozur');
}

// A roster answer is valid when `characters` is an array of hero records with unique ids and slots.
export function validRoster(result) {
  if (!result || !result.ok || !result.data || !Array.isArray(result.data.characters)) return false;
  const ids = new Set();
  const slots = new Set();
  for (const h of result.data.characters) {
    if (!validHero(h) || ids.has(h.id) || slots.has(h.slot)) return false;
    ids.add(h.id);
    slots.add(h.slot);
  }
  return true;
}

const num = '(0|[1-9][0-9]{0,2})';
function small(text, max) { return Number(text) <= max; }

// The engine-port model path rule.
export function isModelPath(path) {
  if (typeof path !== 'string' || path.length > 100) return false;
  const m = new RegExp(`^/assets/game/unreal-roster/r${num}m${num}h${num}f${num}b${num}j${num}s${num}_([a-z0-9-]{0,32})\\.glb$`).exec(path);
  if (!m) return false;
  if (!m.slice(1, 8).every((n) => small(n, 255))) return false;
  const gear = m[8];
  if (gear === '' || /^h[0-9a-f]{16}$/.test(gear)) return true;
  let last = -1;
  for (const item of gear.split('-')) {
    const g = /^(0|[1-9][0-9]?)x([1-9][0-9]{0,2})x(0|[1-9][0-9]{0,2})$/.exec(item);
    if (!g) return false;
    const slot = Number(g[1]);
    if (slot > 16 || slot <= last || !small(g[2], 255) || !small(g[3], 255)) return false;
    last = slot;
  }
  return true;
}

// The appearance rule of a hero's exported model (glb) or still picture (png).
export function appearanceAllowed(hero, path, extension) {
  if (typeof path !== 'string') return false;
  const prefix = '/assets/game/unreal-roster/';
  if (extension === 'glb' ? !isModelPath(path) : !/^\/assets\/game\/unreal-roster\/[a-z0-9_-]+\.png$/.test(path)) return false;
  const key = hero.appearance_key;
  if (key === null || key === undefined) return true;
  return typeof key === 'string' && path === `${prefix}${key}.${extension}` && isModelPath(`${prefix}${key}.glb`);
}

// What changed on the roster between two reads: [{name, detail}].
export function rosterChanges(before, after) {
  const out = [];
  const old = new Map((before || []).map((h) => [h.id, h]));
  for (const h of after) {
    const p = old.get(h.id);
    if (!p) { out.push({ name: h.name, detail: 'Added to your roster' }); continue; }
    const parts = [];
    if (p.name !== h.name) parts.push(`Previously ${p.name}`);
    if (p.level !== h.level) parts.push(`Level ${p.level} → ${h.level}`);
    if (p.slot !== h.slot) parts.push(`Slot ${p.slot + 1} → ${h.slot + 1}`);
    if (p.appearance_key && h.appearance_key && p.appearance_key !== h.appearance_key) parts.push('Appearance changed');
    if (parts.length) out.push({ name: h.name, detail: parts.join(' · ') });
  }
  const now = new Set(after.map((h) => h.id));
  for (const p of before || []) if (!now.has(p.id)) out.push({ name: p.name, detail: 'No longer on your roster' });
  return out;
}

export function createRoster(ctx) {
  const { state } = ctx;
  state.heroes = [];
  state.hero = null;
  state.chosen = false;
  state.rosterState = 'loading';
  state.rosterRequest = 0;

  function memoryKey() { return ctx.shell.prefKey(); }

  function memory() {
    try {
      const m = JSON.parse(ctx.storage.getItem(memoryKey()) || 'null');
      return m && Number.isSafeInteger(m.id) && Number.isInteger(m.slot) ? { id: m.id, slot: m.slot, direct: m.direct === true } : null;
    } catch { return null; }
  }

  function remember(hero, direct) {
    const key = memoryKey();
    if (!key || !hero) return;
    try { ctx.storage.setItem(key, JSON.stringify({ id: hero.id, slot: hero.slot, direct: !!direct })); } catch { /* this visit only */ }
  }

  function launched(hero) {
    const key = memoryKey();
    if (!key || !hero) return;
    try {
      let rows = JSON.parse(ctx.storage.getItem(`${key}.launches`) || '[]');
      if (!Array.isArray(rows)) rows = [];
      rows = rows.filter((r) => r && Number.isSafeInteger(r.id) && r.id !== hero.id);
      rows.unshift({ id: hero.id, at: ctx.now() });
      ctx.storage.setItem(`${key}.launches`, JSON.stringify(rows.slice(0, 5)));
    } catch { /* this visit only */ }
  }

  function unavailable(result) {
    state.rosterState = state.rosterChecked ? 'stale' : 'error';
    if (result.status === 0 || result.data?.error === 'offline') state.rosterMessage = 'Couldn’t reach the roster service.';
    else if (result.status >= 500) state.rosterMessage = `The roster service is unavailable (HTTP ${result.status}).`;
    else state.rosterMessage = 'The roster service returned an unreadable list.';
  }

  function accept(result) {
    state.rosterState = 'ready';
    state.rosterChecked = true;
    const after = result.data.characters;
    if (state.gameRoster && state.gameRoster.exited) {
      showChanges(rosterChanges(state.gameRoster.before, after));
      state.gameRoster = null;
    }
    const previous = state.heroes;
    const heroes = after.map((h) => previous.find((p) => JSON.stringify(p) === JSON.stringify(h)) || h);
    const changed = heroes.length !== previous.length || heroes.some((h, i) => h !== previous[i]);
    state.heroes = heroes;
    const before = state.hero;
    if (!before) {
      const mem = memory();
      const found = mem ? heroes.find((h) => h.id === mem.id) : null;
      state.hero = found || heroes[0] || null;
      state.chosen = mem ? !!(mem.direct && found && found.slot === mem.slot) : !!state.hero;
    } else {
      const same = heroes.find((h) => h.id === before.id);
      state.hero = same || heroes[0] || null;
      if (!same || same.slot !== before.slot) state.chosen = false;
    }
    if (changed) buildList();
  }

  function showChanges(changes) {
    if (!changes.length) return;
    const lines = changes.map((c) => `${c.name} · ${c.detail}`);
    const at = new Date(ctx.now());
    setText('roster-changes-time', `Checked ${at.getHours()}:${String(at.getMinutes()).padStart(2, '0')}`);
    const list = $('roster-changes-list');
    list?.replaceChildren(...lines.map((l) => make('li', { text: l })));
    setShown('roster-changes', true);
    ctx.shell.notice('Hero Hall updated', lines.join('\n'), 'info', 'heroes', 'heroes');
  }

  async function loadRoster() {
    if (!state.account) return;
    const request = ++state.rosterRequest;
    const account = state.account;
    state.rosterBusy = true;
    if (!state.rosterChecked) state.rosterState = 'loading';
    renderIdentity();
    const result = await ctx.api('/api/launcher/roster');
    if (state.account !== account || request !== state.rosterRequest) return;
    state.rosterBusy = false;
    if (ctx.handleRefusal(result)) return;
    if (validRoster(result)) accept(result);
    else unavailable(result);
    renderIdentity();
  }

  // Before a start with a chosen hero: confirm the hero against a fresh roster.
  async function confirmBeforeStart(hero) {
    const request = ++state.rosterRequest;
    const account = state.account;
    const result = await ctx.api('/api/launcher/roster');
    if (state.account !== account) return false;
    if (request === state.rosterRequest && ctx.handleRefusal(result)) return false;
    if (request !== state.rosterRequest || !state.chosen || !state.hero || state.hero.id !== hero.id || state.hero.slot !== hero.slot) {
      state.starting = false;
      renderIdentity();
      ctx.toast('Confirm your character', 'Review the current roster and select Play again.', 'warn');
      return false;
    }
    const valid = validRoster(result);
    if (valid) accept(result); else unavailable(result);
    const now = state.heroes.find((h) => h.id === hero.id);
    if (!valid || !now || now.slot !== hero.slot || !state.patched) {
      state.starting = false;
      state.chosen = false;
      remember(hero, false);
      renderIdentity();
      ctx.toast('Confirm your character', 'The selected slot could not be confirmed. Play opens character selection.', 'warn');
      return false;
    }
    return true;
  }

  function select(id) {
    const hero = state.heroes.find((h) => h.id === id);
    if (!hero) return;
    state.hero = hero;
    state.chosen = true;
    remember(hero, true);
    renderIdentity();
  }

  function buildList() {
    const list = $('roster-list');
    if (!list) return;
    list.replaceChildren(...state.heroes.map((h) => {
      const b = make('button', { type: 'button', className: 'hero-row', dataset: { hero: String(h.id) } }, [
        make('span', { className: 'slot', text: String(h.slot + 1).padStart(2, '0') }),
        make('strong', { text: h.name }),
        make('span', { text: `Lv. ${h.level} · ${h.class}` }),
      ]);
      b.addEventListener('click', () => select(h.id));
      return b;
    }));
  }

  function status() {
    if (state.rosterState === 'loading') return 'Reading your roster…';
    if (state.rosterState === 'stale') return `${state.rosterMessage} Showing the last roster from this visit.`;
    if (state.rosterState === 'error') return `${state.rosterMessage} You can still choose a character in game.`;
    return 'No heroes were returned. Open character selection to see or create a character.';
  }

  // "Last launched from this PC · <month day, hour:minute>" from the launch history.
  function lastLaunchLine(hero) {
    if (!hero || !memoryKey()) return '';
    try {
      const rows = JSON.parse(ctx.storage.getItem(`${memoryKey()}.launches`) || '[]');
      const row = Array.isArray(rows) ? rows.find((r) => r && r.id === hero.id && Number.isFinite(r.at) && r.at <= ctx.now()) : null;
      return row ? `Last launched from this PC · ${new Date(row.at).toLocaleString([], { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' })}` : '';
    } catch { return ''; }
  }

  let lastPreviewed;
  function renderIdentity() {
    const h = state.hero;
    const slots = state.hello?.client === 'unreal' || state.hello?.client === 'remastered';
    setText('home-label', h ? FACTIONS[h.faction] || 'Hero of Orveth' : 'The realm of Orveth');
    setText('home-title', h ? h.name : 'Orveth');
    setText('home-line', h && state.rosterState !== 'stale' ? `Level ${h.level}  ·  ${h.class}` : status());
    setText('heroes-title', h ? h.name : 'Your heroes');
    setText('heroes-line', h ? [`Level ${h.level}`, h.class, FACTIONS[h.faction]].filter(Boolean).join('  ·  ') : status());
    setText('heroes-launched', lastLaunchLine(h));
    setText('heroes-count', state.heroes.length ? `${state.heroes.length} ${state.heroes.length === 1 ? 'character' : 'characters'}` : '');
    setText('rail-hero-caption', slots && state.chosen && h ? 'Selected hero' : 'Featured hero');
    setText('rail-hero-name', slots && state.chosen && h ? h.name : h ? h.name : 'Character selection');
    setShown('roster-refresh', state.rosterState !== 'loading');
    setDisabled('roster-refresh', !!state.rosterBusy);
    setText('roster-refresh', state.rosterBusy ? 'Checking roster…' : 'Refresh roster');
    for (const b of globalThis.document ? document.querySelectorAll('#roster-list .hero-row') : []) {
      b.setAttribute('aria-pressed', h && b.dataset.hero === String(h.id) ? 'true' : 'false');
    }
    setShown('drawer-in-game', slots && state.chosen && !!h);
    setShown('hero-in-game', slots && state.chosen && !!h);
    paintDrawer();
    setShown('equipment-open', state.currentView === 'heroes' && state.rosterState === 'ready' && !!h && preview?.readyHero === h && !preview.failed);
    if (h !== lastPreviewed) { lastPreviewed = h; previewHero(); } else { setShown('portrait', portraitShown()); preview?.setVisible(portraitShown()); }
    ctx.operations?.syncPlay();
  }

  // Play opens the game's character selection instead of the chosen hero's slot.
  // This PC's hero memory and launch history for the account, as the drawer offers to forget.
  function hasHistory() {
    const key = memoryKey();
    if (!key) return false;
    try { return ctx.storage.getItem(key) !== null || ctx.storage.getItem(`${key}.launches`) !== null; } catch { return false; }
  }

  function forgetHistory() {
    const key = memoryKey();
    if (!key) return;
    try {
      ctx.storage.removeItem(key);
      ctx.storage.removeItem(`${key}.launches`);
    } catch { /* nothing was kept */ }
    renderIdentity();
  }

  function chooseInGame() {
    if (!state.hero) return;
    state.chosen = false;
    remember(state.hero, false);
    renderIdentity();
  }

  function paintDrawer() {
    const list = $('drawer-hero-list');
    if (!list) return;
    list.replaceChildren(...state.heroes.map((h) => {
      const b = make('button', { type: 'button', className: 'dispatch', 'aria-pressed': state.hero === h ? 'true' : 'false' }, [
        make('small', { text: `Slot ${String(h.slot + 1).padStart(2, '0')}${state.hero === h ? ' · Selected' : ''}` }),
        make('strong', { text: h.name }), make('span', { text: `Lv. ${h.level} · ${h.class}` }),
      ]);
      b.addEventListener('click', () => select(h.id));
      return make('li', {}, [b]);
    }));
  }

  // The 3-D preview: the original-format renderer when the hero has model parts, else the
  // exported still picture, else a message. A newer selection drops an older load.
  let preview = null;
  let previewRequest = 0;
  let stillFor = null;

  function portraitShown() {
    return !!state.account && !!state.hero && (state.currentView === 'home' || state.currentView === 'heroes');
  }

  function setStill(hero) {
    const img = $('portrait-still');
    if (!img) return false;
    if (!hero || !appearanceAllowed(hero, hero.unreal_portrait, 'png')) { img.hidden = true; img.removeAttribute('src'); stillFor = null; return false; }
    if (stillFor !== hero.id) {
      stillFor = hero.id;
      img.alt = `${hero.name} in exported Unreal equipment`;
      setText('portrait-message', 'Loading preview…');
      img.onload = () => setText('portrait-message', 'Unreal equipment preview · Still image');
      img.onerror = () => { img.hidden = true; setText('portrait-message', '3D preview unavailable'); };
      img.src = hero.unreal_portrait;
    }
    img.hidden = false;
    return true;
  }

  async function previewHero() {
    const hero = state.hero;
    const request = ++previewRequest;
    const canvas = $('portrait-canvas');
    setShown('portrait', portraitShown());
    if (!hero) { if (canvas) canvas.hidden = true; setStill(null); setText('portrait-message', ''); return; }
    if (preview && preview.readyHero === hero && !preview.failed) { preview.setVisible(portraitShown()); return; }
    const legacy = !state.hello?.safeMode && Array.isArray(hero.model?.parts) && hero.model.parts.length > 0 && canvas && globalThis.document;
    if (legacy) {
      setStill(null);
      setText('portrait-message', 'Loading 3D preview…');
      try {
        if (!preview) {
          const { createPortrait } = await import('./portrait.js');
          preview = createPortrait(canvas, { reducedMotion: matchMedia('(prefers-reduced-motion: reduce)').matches });
          preview.onLost(() => { preview.failed = true; canvas.hidden = true; setText('portrait-message', '3D preview unavailable'); setStill(state.hero); });
        }
        await preview.show(hero);
        if (request !== previewRequest) return;
        canvas.hidden = false;
        preview.setVisible(portraitShown());
        setText('portrait-message', '3D preview · Drag to rotate · Scroll to zoom');
        setShown('equipment-open', state.currentView === 'heroes' && state.rosterState === 'ready');
        return;
      } catch {
        if (request !== previewRequest) return;
      }
    }
    if (canvas) canvas.hidden = true;
    if (setStill(hero)) return;
    setText('portrait-message', state.hello?.safeMode ? '3D preview paused in safe mode' : '3D preview unavailable');
  }

  function reset() {
    state.heroes = [];
    state.hero = null;
    state.chosen = false;
    state.rosterChecked = false;
    state.rosterBusy = false;
    state.rosterState = 'loading';
    state.rosterRequest += 1;
    state.gameRoster = null;
    buildList();
    setShown('roster-changes', false);
    preview?.dispose();
    preview = null;
    lastPreviewed = undefined;
    stillFor = null;
  }

  return {
    loadRoster, confirmBeforeStart, select, renderIdentity, reset, launched, chooseInGame, previewHero, hasHistory, forgetHistory,
    adjustCamera: (action) => preview?.adjustCamera(action),
    // The equipment dialog borrows the ready preview's canvas and gives it back on close.
    showEquipment() {
      const h = state.hero;
      const canvas = $('portrait-canvas');
      if (!h || !canvas || preview?.readyHero !== h) return;
      setText('equipment-title', h.name);
      setText('equipment-line', `Level ${h.level} · ${h.class}`);
      $('equipment-stage').append(canvas);
      ctx.openDialog('equipment-view');
      canvas.focus();
    },
    endEquipment() {
      const canvas = $('portrait-canvas');
      const figure = $('portrait');
      if (canvas && figure && canvas.parentElement !== figure) figure.prepend(canvas);
    },
    watchGame() { if (!state.gameRoster || state.gameRoster.exited) state.gameRoster = { before: state.rosterChecked ? state.heroes : null, exited: false }; },
    gameExited() { if (state.gameRoster && !state.gameRoster.exited) { state.gameRoster.exited = true; loadRoster(); } },
  };
}
