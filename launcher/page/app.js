// Entry module of the launcher page: builds the page controller and wires it to the document.
import { createBridge } from './bridge.js';
import { createPage, VIEWS } from './page.js';
import { $ } from './dom.js';
import { mountTooltips } from './tips.js';
import { mountWindowShell } from './window-shell.js';

function safeStorage() {
  try { return globalThis.localStorage; } catch { return undefined; }
}

const bridge = createBridge();
const page = createPage({ bridge, storage: safeStorage() });
const { ctx, state } = page;
globalThis.lumarisPage = page;

function closeMenu(focusButton) {
  const menu = $('menu');
  if (!menu || menu.hidden) return;
  menu.hidden = true;
  $('menu-button')?.setAttribute('aria-expanded', 'false');
  if (focusButton) $('menu-button')?.focus();
}

function openDrawer(panel) {
  if (!state.account) return;
  ctx.closeDialog('palette');
  const titles = { heroes: 'Switch hero', account: 'Your account', notices: 'Notifications', community: 'Realm community', support: 'Support and diagnostics' };
  for (const p of Object.keys(titles)) { const el = $(`drawer-${p}`); if (el) el.hidden = p !== panel; }
  $('drawer-title').textContent = titles[panel] || '';
  if (panel === 'account') paintAccountFacts();
  if (panel === 'support') {
    const safe = state.windowState.safeMode;
    $('support-safe-title').textContent = safe ? 'Safe mode is on' : 'Startup recovery';
    const restart = $('support-restart');
    restart.textContent = safe ? 'Restart normally' : 'Restart in safe mode';
    restart.dataset.cmd = safe ? 'win.restart' : 'win.restartSafe';
  }
  if (panel === 'notices') ctx.shell.paintNotices();
  if (panel === 'community') ctx.community.open(); else ctx.community.close();
  ctx.openDialog('drawer');
}

function paintAccountFacts() {
  const a = state.account || {};
  const rows = [];
  if (a.username) rows.push(['Account', a.username]);
  if (a.role) rows.push(['Role', a.role]);
  if (a.created_at) rows.push(['Member since', new Date(a.created_at).toLocaleDateString([], { month: 'long', year: 'numeric' })]);
  if (Number.isFinite(a.points)) rows.push(['Account points', a.points.toLocaleString()]);
  if (typeof a.multi_client === 'boolean') rows.push(['Multiple game clients', a.multi_client ? 'Allowed' : 'Single client']);
  rows.push(['Sign-in on this PC', state.hello?.rememberedSession ? 'Remembered for your user account' : 'This visit only']);
  const forget = $('drawer-forget');
  if (forget) forget.hidden = !ctx.heroes.hasHistory();
  $('drawer-account-facts').replaceChildren(...rows.map(([k, v]) => {
    const div = document.createElement('div');
    const dt = document.createElement('dt'); dt.textContent = k;
    const dd = document.createElement('dd'); dd.textContent = v;
    div.append(dt, dd);
    return div;
  }));
}

function showWorld(agenda) {
  $('world-agenda').hidden = !agenda;
  $('world-report').hidden = agenda;
  $('world-tab-agenda').setAttribute('aria-selected', agenda ? 'true' : 'false');
  $('world-tab-report').setAttribute('aria-selected', agenda ? 'false' : 'true');
  if (agenda) ctx.agenda.open();
}

ctx.showAgenda = () => showWorld(true);

const actions = {
  'sign-out': () => page.signOut(''),
  resume: () => page.resume(),
  'guest-world': () => { page.showScreen('app'); page.view('world'); },
  'update-center': () => ctx.operations.openCenter(),
  'center-action': () => ctx.operations.centerAction(),
  'center-repair': () => ctx.operations.centerRepair(),
  'center-close': () => ctx.operations.closeCenter(),
  'center-details': () => { ctx.operations.closeCenter(); page.view('installation'); $('inst-heading')?.focus(); },
  'inst-action': () => ctx.installation.runAction(),
  'inst-repair': () => ctx.installation.repair(),
  'inst-pause': () => ctx.installation.pause(),
  'inst-resume': () => ctx.installation.resume(),
  'inst-cancel': () => ctx.installation.cancel(),
  'rollback-apply': () => { const v = $('inst-rollback-select')?.value; if (v) ctx.send('rollback.apply', { patch: v }); },
  'download-settings': () => ctx.preferences.open('downloads'),
  'notification-settings': () => { ctx.closeDialog('drawer'); ctx.preferences.open('notifications'); },
  'notices-read': () => ctx.shell.markAllRead(),
  'drawer-close': () => ctx.closeDialog('drawer'),
  'drawer-support': () => openDrawer('support'),
  'forget-heroes': () => { ctx.heroes.forgetHistory(); paintAccountFacts(); },
  'chat-refresh': () => ctx.community.load(),
  'choose-in-game': () => ctx.heroes.chooseInGame(),
  'equipment-open': () => ctx.heroes.showEquipment(),
  'equipment-close': () => ctx.closeDialog('equipment-view'),
  repair: () => ctx.operations.requestPatch('repair'),
  'clear-news': () => ctx.feed.clearCache(),
  'forge-save': () => ctx.forge.save(),
  'forge-undo': () => ctx.forge.undo(),
  'forge-review': () => ctx.forge.openReview(),
  'forge-defaults': () => ctx.forge.applyDefaults(),
  'pref-restore': () => ctx.preferences.restore(),
  'feed-refresh': () => ctx.feed.load(),
  'roster-refresh': () => ctx.heroes.loadRoster(),
  'client-switch': () => ctx.send(state.hello?.legacyClient ? 'client.current' : 'client.legacy', {}),
  'lib-main': () => { if ($('lib-main')?.dataset.action === 'play') ctx.operations.pressPlay(); else page.view('installation'); },
  'world-report': () => showWorld(false),
  'world-agenda': () => showWorld(true),
  'agenda-prev': () => ctx.agenda.move(-1),
  'agenda-next': () => ctx.agenda.move(1),
  'agenda-today': () => ctx.agenda.move(0),
  'agenda-refresh': () => ctx.agenda.load(),
  'agenda-jump': () => ctx.agenda.jump(),
  'discover-prev': () => ctx.discover.step(-1),
  'discover-next': () => ctx.discover.step(1),
  'discover-auto': () => ctx.discover.toggle(),
  'lib-favorite': () => ctx.library.toggleFavorite(),
  'lib-grid': () => ctx.library.setLayout('grid'),
  'lib-list': () => ctx.library.setLayout('list'),
  'lib-all': () => { ctx.library.setFilter('all'); ctx.library.setSearch(''); const s = $('lib-search'); if (s) s.value = ''; },
};

document.addEventListener('click', (event) => {
  const el = event.target.closest('button, a, [data-view], [data-open]');
  if (!el) {
    if (!event.target.closest('#account-menu')) closeMenu(false);
    return;
  }
  if (!el.closest('#account-menu')) closeMenu(false);
  if (el.hasAttribute('data-open')) {
    event.preventDefault();
    const url = el.getAttribute('href');
    if (url) ctx.send('open', { url });
    closeMenu(false);
    return;
  }
  if (el.id === 'menu-button') {
    const menu = $('menu');
    menu.hidden = !menu.hidden;
    el.setAttribute('aria-expanded', menu.hidden ? 'false' : 'true');
    if (!menu.hidden) menu.querySelector('button:not([hidden])')?.focus();
    return;
  }
  if (el.closest('#menu')) closeMenu(false);
  if (el.dataset.drawer) { openDrawer(el.dataset.drawer); return; }
  const target = el.dataset.view || el.dataset.go;
  if (target) {
    if (el.closest('dialog')) el.closest('dialog').close();
    page.view(target, el.dataset.tab);
    return;
  }
  if (el.dataset.tab && el.closest('#forge-tabs')) { ctx.forge.selectTab(el.dataset.tab); return; }
  if (el.dataset.cmd) { ctx.send(el.dataset.cmd, {}); return; }
  if (el.dataset.camera) { ctx.heroes.adjustCamera(el.dataset.camera); return; }
  if (el.dataset.action && actions[el.dataset.action]) { actions[el.dataset.action](); return; }
  switch (el.id) {
    case 'play': ctx.operations.pressPlay(); break;
    case 'nav-back': page.back(); break;
    case 'nav-forward': page.forward(); break;
    case 'bell': openDrawer('notices'); break;
    case 'palette-open': ctx.palette.open(); break;
    case 'guest-signin': page.showScreen('login'); break;
    case 'setup-action': ctx.setup.action(); break;
    case 'setup-cancel': ctx.send('setup.cancel', {}); break;
    case 'setup-change': ctx.setup.choose(); break;
    case 'win-min': ctx.send('win.min', {}); break;
    case 'win-max': ctx.send('win.max', {}); break;
    case 'win-close': if (state.screen === 'setup') ctx.setup.close(); else ctx.send('win.close', {}); break;
    default: break;
  }
});

document.addEventListener('change', (event) => {
  const el = event.target;
  if (el.dataset.choice) {
    const name = el.dataset.choice;
    ctx.forge.setChoice(name, name === 'channel' ? el.value : el.value === 'true');
  } else if (el.id === 'forge-server') {
    ctx.forge.setChoice('server', el.value === '' ? -1 : Number(el.value));
  } else if (el.dataset.pref) {
    ctx.preferences.set(el.dataset.pref, el.checked);
  } else if (el.id === 'inst-limit') {
    ctx.installation.setLimit(Number(el.value));
  } else if (el.id === 'inst-devskip') {
    ctx.installation.setDevSkip(el.checked);
  } else if (el.id === 'chronicle-filter') {
    ctx.journal.setFilter(el.value);
  } else if (el.id === 'chronicle-unread') {
    ctx.journal.setUnreadOnly(el.checked);
  } else if (el.id === 'agenda-kind') {
    ctx.agenda.setKind(el.value);
  } else if (el.id === 'agenda-zone') {
    ctx.agenda.setZone(el.value === 'utc');
  } else if (el.id === 'chat-channel') {
    ctx.community.setChannel(el.value);
  } else if (el.id === 'lib-filter') {
    ctx.library.setFilter(el.value);
  } else if (el.name === 'setup-client') {
    ctx.setup.folders();
  }
});

ctx.openDrawer = (panel) => { ctx.closeDialog('palette'); openDrawer(panel); };
$('palette-input')?.addEventListener('input', (e) => ctx.palette.update(e.target.value));
$('palette-input')?.addEventListener('keydown', (e) => ctx.palette.key(e));
$('chronicle-search')?.addEventListener('input', (e) => ctx.journal.setSearch(e.target.value));
$('lib-search')?.addEventListener('input', (e) => ctx.library.setSearch(e.target.value));
$('lib-collection-form')?.addEventListener('submit', (e) => {
  e.preventDefault();
  const input = $('lib-collection-name');
  if (ctx.library.createCollection(input.value)) input.value = '';
});
$('update-center')?.addEventListener('close', () => ctx.operations.closeCenter());
$('drawer')?.addEventListener('close', () => ctx.community.close());
$('equipment-view')?.addEventListener('close', () => ctx.heroes.endEquipment());

document.addEventListener('keydown', (event) => {
  if (event.altKey && event.code === 'Space') { event.preventDefault(); ctx.send('win.menu', { pointer: false }); return; }
  if (event.key === 'Escape') closeMenu(true);
  const menu = $('menu');
  if (menu && !menu.hidden && menu.contains(document.activeElement)) {
    const items = [...menu.querySelectorAll('button:not([hidden])')];
    const at = items.indexOf(document.activeElement);
    const next = { ArrowDown: (at + 1) % items.length, ArrowUp: (at - 1 + items.length) % items.length, Home: 0, End: items.length - 1 }[event.key];
    if (next !== undefined) { event.preventDefault(); items[next].focus(); return; }
  }
  if (state.screen !== 'app' || page.dialogOpen()) return;
  if (event.ctrlKey && (event.key === 'k' || event.key === 'K')) { event.preventDefault(); ctx.palette.open(); return; }
  if (event.altKey && /^[1-7]$/.test(event.key)) { event.preventDefault(); page.view(VIEWS[Number(event.key) - 1]); return; }
  if (event.altKey && event.key === 'ArrowLeft') { event.preventDefault(); page.back(); return; }
  if (event.altKey && event.key === 'ArrowRight') { event.preventDefault(); page.forward(); }
});

// The realm feed: now, every 30 s while visible, when the page becomes visible, and online.
ctx.startFeedTimers = () => {
  setInterval(() => { if (document.visibilityState === 'visible') ctx.feed.load(); }, 30000);
  document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'visible') ctx.feed.load(); });
  addEventListener('online', () => page.refreshAfterReconnect());
  addEventListener('offline', () => ctx.feed.markStale());
};

ctx.discover.mount();
mountTooltips();
mountWindowShell(ctx);
page.start();
