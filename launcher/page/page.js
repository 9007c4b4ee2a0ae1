// The page controller: the page state, routing of native messages, screens, views and the
// account's life on the page. app.js wires it to the document; tests drive it directly.
import { $, setText, setShown, setData } from './dom.js';
import { clientName, patchingLocal } from './format.js';
import { text } from './messages.js';
import { createShell } from './shell.js';
import { createPreferences } from './preferences.js';
import { createOperations } from './operations.js';
import { createInstallation } from './installation.js';
import { createSignIn } from './signin-fields.js';
import { createSetup } from './setup.js';
import { createLibrary } from './library.js';
import { createForge } from './forge-tools.js';
import { createRoster } from './roster.js';
import { createFeed } from './feed.js';

import { VIEWS, VIEW_LABELS } from './views.js';
import { createPalette } from './palette.js';
import { createAgenda } from './agenda.js';
import { createCommunity } from './player-tools.js';
import { createJournal } from './journal.js';
import { createDiscover } from './discover.js';

export { VIEWS, VIEW_LABELS };
const GUEST_VIEWS = ['world', 'chronicle'];

// A same-origin GET of a site route with a 15 s time-out: {ok, status, data}.
export async function fetchJson(path, fetchImpl = globalThis.fetch) {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), 15000);
  try {
    const response = await fetchImpl(path, { headers: { Accept: 'application/json' }, cache: 'no-store', signal: controller.signal });
    let data = null;
    try { data = await response.json(); } catch { data = null; }
    return { ok: response.ok && data !== null, status: response.status, data };
  } catch {
    return { ok: false, status: 0, data: null };
  } finally {
    clearTimeout(timer);
  }
}

function memoryStorage() {
  const map = new Map();
  return {
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem: (k, v) => { map.set(k, String(v)); },
    removeItem: (k) => { map.delete(k); },
  };
}

export function createPage({ bridge, storage, now = () => Date.now(), api = fetchJson } = {}) {
  const state = {
    hello: null, account: null, screen: 'boot', currentView: null, pendingView: null,
    feed: null, stale: false, cachedDispatches: null,
    starting: false, playing: false, multiClient: false, launchAttempt: null,
    patched: false, patchPhase: 'idle', patchMode: 'check', update: null, pendingUpdate: null, updateReady: false,
    confirmRestart: false, speed: null, releaseNotes: '',
    configLoaded: false, configStatus: 'ready', saving: null,
    realm: 'unknown', windowState: { maximized: false, nativeCaption: false, safeMode: false },
  };
  const ctx = {
    state, now, storage: storage || memoryStorage(),
    send: (cmd, fields) => bridge?.send(cmd, fields),
    api: (path) => api(path),
  };
  ctx.shell = createShell(ctx);
  ctx.preferences = createPreferences(ctx);
  ctx.toast = ctx.shell.toast;
  ctx.dismissToast = ctx.shell.dismissToast;
  ctx.notice = ctx.shell.notice;
  ctx.installation = createInstallation(ctx);
  ctx.operations = createOperations(ctx);
  ctx.signin = createSignIn(ctx);
  ctx.setup = createSetup(ctx);
  ctx.library = createLibrary(ctx);
  ctx.forge = createForge(ctx);
  ctx.heroes = createRoster(ctx);
  ctx.journal = createJournal(ctx);
  ctx.discover = createDiscover(ctx);
  ctx.feed = createFeed(ctx);
  ctx.palette = createPalette(ctx);
  ctx.agenda = createAgenda(ctx);
  ctx.community = createCommunity(ctx);
  ctx.view = view;
  ctx.activate = activateDestination;
  ctx.handleRefusal = handleRefusal;
  ctx.resume = resume;
  ctx.showBanned = showBanned;
  ctx.paintClient = paintClient;
  ctx.openDialog = (id) => { const d = $(id); if (d && !d.open) d.showModal?.(); };
  ctx.closeDialog = (id) => { const d = $(id); if (d?.open) d.close(); };
  ctx.onClientChanged = () => {
    ctx.heroes.renderIdentity();
    if (state.currentView === 'forge' && state.screen === 'app') ctx.send('config.get', {});
  };
  ctx.afterSync = () => {
    ctx.forge.paint && state.hello && ctx.forge.recount();
    ctx.installation.refresh();
    ctx.preferences.refresh();
    ctx.library.paint();
  };

  function showScreen(screen) {
    const leavingLogin = state.screen === 'login' && screen !== 'login';
    state.screen = screen;
    const body = globalThis.document?.body;
    setData(body, 'screen', screen);
    setData(body, 'guest', screen === 'app' && !state.account ? '1' : null);
    setShown('account-menu', screen === 'app' && !!state.account);
    if (leavingLogin || screen === 'login') ctx.signin.setActive(screen === 'login');
  }

  function dialogOpen() {
    return !!globalThis.document?.querySelector('dialog[open]');
  }

  function view(name, tab, record = true) {
    if (!VIEWS.includes(name)) name = state.account ? 'home' : 'world';
    if (!state.account && !GUEST_VIEWS.includes(name)) return;
    state.currentView = name;
    for (const v of VIEWS) {
      setShown(`view-${v}`, v === name);
      const b = globalThis.document?.querySelector(`.rail [data-view="${v}"]`);
      if (b) { if (v === name) b.setAttribute('aria-current', 'page'); else b.removeAttribute('aria-current'); }
    }
    setData(globalThis.document?.body, 'view', name);
    if (record) ctx.shell.history.visit(name);
    ctx.heroes.renderIdentity();
    if (name === 'library') ctx.library.refresh();
    if (name === 'home') ctx.feed.paint();
    ctx.discover.restart();
    if (name === 'installation') ctx.installation.refresh();
    if (name === 'forge') {
      if (!state.configLoaded) ctx.send('config.get', {});
      ctx.forge.selectTab(tab);
      ctx.forge.paint();
    }
  }

  // Back and forward replay an entry without recording it.
  function replay(name) {
    if (name) view(name, undefined, false);
  }

  function activateDestination(name) {
    if (state.screen === 'banned' || !VIEWS.includes(name)) return;
    if (!state.account && !GUEST_VIEWS.includes(name)) { state.pendingView = name; return; }
    for (const d of globalThis.document?.querySelectorAll('dialog[open]') || []) d.close();
    showScreen('app');
    view(name);
  }

  function paintClient() {
    const h = state.hello || {};
    const kind = h.client;
    setText('forge-fact-client', clientName(kind));
    setText('bar-client', `Game client · ${h.channel || 'stable'}`);
    setText('forge-fact-folder', h.gameDir || '');
    setText('forge-fact-version', state.clientVersion || 'Version unavailable');
    setText('forge-fact-launcher', h.version ? `v${h.version}` : '');
    setText('forge-fact-pc', `${h.hwidParts ?? 0} of 4 hardware parts readable`);
    setText('center-client', clientName(kind));
    for (const el of globalThis.document?.querySelectorAll('[data-client]') || []) {
      el.hidden = !el.dataset.client.split(' ').includes(kind);
    }
    if (state.hello) ctx.forge.paint();
  }

  function onHello(msg) {
    if (state.hello) return;
    state.hello = { ...msg };
    const h = state.hello;
    if (h.setupMode) {
      showScreen('setup');
      ctx.setup.mount();
      return;
    }
    setShown('forge-row-startWithWindows', h.installed === true);
    setShown('forge-row-stageWhilePlaying', h.whilePlayingAvailable === true);
    setShown('forge-row-client', h.canUseLegacy === true);
    setText('forge-client-button', h.legacyClient ? 'Return to the Lumaris client' : 'Use a legacy client…');
    if (!h.safeMode && VIEWS.includes(h.initialView)) state.pendingView = h.initialView;
    setShown('menu-tray', h.traySupported === true);
    setShown('login-pc-line', !(h.hwidParts >= 2));
    setText('login-pc-line', 'Too little hardware information is available for sign-in. Contact support.');
    paintClient();
    ctx.feed.loadCache();
    ctx.feed.paint();
    ctx.feed.load();
    ctx.startFeedTimers?.();
    if (h.hasSession) resume();
    else if (state.pendingView === 'world' || state.pendingView === 'chronicle') {
      const target = state.pendingView;
      state.pendingView = null;
      showScreen('app');
      view(target);
    } else showScreen('login');
  }

  async function resume() {
    showScreen('boot');
    const result = await ctx.api('/api/launcher/me');
    if (result.ok && result.data && typeof result.data.display_name === 'string') { welcome(result.data); return; }
    if (handleRefusal(result)) return;
    ctx.signin.setError('Could not confirm your account. You can retry your saved sign-in.');
    setShown('login-retry', true);
    showScreen('login');
  }

  function welcome(account) {
    ctx.shell.reset();
    state.account = account;
    ctx.preferences.refresh();
    ctx.shell.restoreNotices();
    ctx.journal.setIdentity(state.hello?.site, account);
    const name = account.display_name;
    setText('menu-crest', name.charAt(0).toUpperCase());
    setText('menu-name', name);
    setText('menu-role', account.staff === true || account.role === 'staff' ? String(account.role ?? 'staff') : 'Lumaris account');
    setShown('login-retry', false);
    ctx.signin.setError('');
    showScreen('app');
    const target = state.pendingView || 'home';
    state.pendingView = null;
    view(target);
    if (!(state.playing && state.patched)) ctx.operations.requestPatch('check');
    ctx.heroes.loadRoster();
    ctx.operations.syncPlay();
  }

  function clearAccount() {
    state.pendingView = null;
    ctx.operations.closeCenter();
    for (const id of ['drawer', 'palette', 'equipment-view']) ctx.closeDialog(id);
    state.account = null;
    ctx.preferences.refresh();
    state.launchAttempt = null;
    state.starting = false;
    ctx.shell.reset();
    ctx.shell.clearToasts();
    ctx.installation.reset();
    ctx.forge.reset();
    ctx.heroes.reset();
    ctx.feed.forgetBaselines();
    ctx.community.close();
    ctx.journal.setIdentity(state.hello?.site, null);
    setText('menu-crest', '');
    setText('menu-name', '');
    setText('menu-role', '');
    setShown('login-retry', false);
    ctx.heroes.renderIdentity();
    ctx.send('session.clear', {});
  }

  function signOut(message = '') {
    clearAccount();
    showScreen('login');
    ctx.signin.setError(message);
  }

  function showBanned(reason, since) {
    clearAccount();
    setText('banned-reason', reason || 'Contact support if you believe this decision is incorrect.');
    const date = since ? new Date(since) : null;
    const day = date && !Number.isNaN(date.getTime()) ? date.toLocaleDateString() : '';
    setText('banned-since', day);
    setShown('banned-since-row', day !== '');
    showScreen('banned');
  }

  function handleRefusal(result) {
    if (!result) return false;
    if (result.status === 403 && result.data?.error === 'pc_banned') { showBanned(result.data.reason, result.data.since); return true; }
    if (result.status === 401) { signOut('Your sign-in expired. Sign in again.'); return true; }
    if (result.status === 403) { signOut('Your account could not access the realm. Contact support.'); return true; }
    return false;
  }

  let lastReconnect = -Infinity;
  function refreshAfterReconnect() {
    const t = now();
    if (t - lastReconnect < 2500) return;
    lastReconnect = t;
    ctx.feed.load();
    if (state.account && !state.starting && !state.playing && !state.rosterBusy) ctx.heroes.loadRoster();
  }

  function onWindowState(msg) {
    state.windowState = { maximized: msg.maximized === true, nativeCaption: msg.nativeCaption === true, safeMode: msg.safeMode === true };
    const max = $('win-max');
    if (max) {
      const label = msg.maximized === true ? 'Restore down' : 'Maximize';
      max.setAttribute('aria-label', label);
      max.dataset.tip = label;
      max.dataset.maximized = msg.maximized === true ? '1' : '';
    }
    setData(globalThis.document?.body, 'nativeCaption', msg.nativeCaption === true ? '1' : null);
  }

  const routes = {
    hello: onHello,
    setup: (m) => ctx.setup.onSetup(m),
    auth: (m) => ctx.signin.onAuth(m),
    'auth.field.focus': (m) => ctx.signin.onFieldFocus(m),
    'auth.submit': () => { if (state.screen === 'login') ctx.signin.submit(); },
    'auth.caps': (m) => ctx.signin.onCaps(m),
    'auth.edited': (m) => ctx.signin.onEdited(m),
    'auth.revealed': (m) => ctx.signin.onRevealed(m),
    'auth.tab': (m) => ctx.signin.onTab(m),
    patch: (m) => ctx.operations.onPatch(m),
    rollback: (m) => ctx.installation.rollbackResult(m),
    'transfer.rate': (m) => ctx.installation.rateResult(m),
    play: (m) => ctx.operations.onPlay(m),
    update: (m) => { if (m.phase === 'ready') ctx.operations.onUpdateReady(); },
    config: (m) => ctx.forge.onConfig(m),
    'config.saved': (m) => ctx.forge.configSaved(m),
    navigate: (m) => activateDestination(m.view),
    'tray.error': (m) => ctx.toast('Could not move to system tray', m.message || '', 'bad'),
    'window.error': (m) => ctx.toast('Window action unavailable', m.message || 'Try again when the current operation finishes.', 'bad'),
    'diagnostics.saved': (m) => setText('support-status', text({ saved: 'diagnosticSaved', cancelled: 'diagnosticCancelled' }[m.status] || 'diagnosticError')),
    'system.resume': refreshAfterReconnect,
    'window.state': onWindowState,
  };

  // Messages before the first hello are ignored, apart from the window's own state.
  function receive(msg) {
    const route = routes[msg.type];
    if (!route) return;
    if (!state.hello && msg.type !== 'hello' && msg.type !== 'window.state') return;
    route(msg);
  }

  function start() {
    ctx.signin.mount();
    if (!bridge?.available) {
      setText('boot-line', 'Open this page from the Lumaris launcher.');
      return false;
    }
    bridge.listen(receive);
    ctx.send('ready', {});
    return true;
  }

  return {
    ctx, state, start, receive, view, replay, activateDestination, showScreen, signOut, clearAccount, welcome, resume,
    handleRefusal, refreshAfterReconnect, dialogOpen, paintClient,
    back: () => replay(ctx.shell.history.back()),
    forward: () => replay(ctx.shell.history.forward()),
    isLocal: () => patchingLocal(state.hello),
  };
}
