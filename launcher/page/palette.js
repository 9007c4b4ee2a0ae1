// The command palette: destinations, dispatches and, for an account, actions, settings,
// account, support, window and hero entries, filtered by every typed term.
import { $, setShown, make } from './dom.js';
import { VIEW_LABELS, VIEWS } from './views.js';
import { patchingLocal } from './format.js';

// Every term of the query must occur in the action's group, name or hint (locale lower case).
export function filterActions(actions, query) {
  const terms = String(query).toLocaleLowerCase().split(/\s+/).filter(Boolean);
  return actions.filter((a) => {
    const hay = `${a.group} ${a.name} ${a.hint || ''}`.toLocaleLowerCase();
    return terms.every((t) => hay.includes(t));
  }).slice(0, 60);
}

export function paletteActions(ctx) {
  const { state } = ctx;
  const out = [];
  const guest = !state.account;
  for (const v of VIEWS) {
    if (guest && v !== 'world' && v !== 'chronicle') continue;
    out.push({ group: 'Go to', name: VIEW_LABELS[v], run: () => ctx.view(v) });
  }
  for (const d of ctx.feed?.commands?.() || []) out.push({ group: 'Discover', ...d });
  if (guest) return out;
  const play = state.playButtonState;
  if (play?.enabled) out.push({ group: 'Action', name: play.label, hint: play.sub, run: () => ctx.operations.pressPlay() });
  const gameTabs = state.hello?.client === 'unreal' || state.hello?.client === 'remastered';
  for (const [tab, label] of [['graphics', 'Graphics'], ['sound', 'Audio'], ['gameplay', 'Gameplay'], ['launcher', 'Launcher']]) {
    if (tab !== 'launcher' && !gameTabs) continue;
    out.push({ group: 'Settings', name: `Forge · ${label}`, run: () => ctx.view('forge', tab) });
  }
  const managed = !patchingLocal(state.hello);
  out.push({ group: 'Installation', name: 'Check for updates', run: () => ctx.operations.requestPatch('check') });
  if (managed && !$('forge-repair')?.disabled) out.push({ group: 'Installation', name: 'Repair game files', run: () => ctx.operations.requestPatch('repair') });
  out.push({ group: 'Account', name: 'Account overview', run: () => ctx.openDrawer('account') });
  out.push({ group: 'Community', name: 'Public realm chat', run: () => ctx.openDrawer('community') });
  out.push({ group: 'Support', name: 'Support and diagnostics', run: () => ctx.openDrawer('support') });
  out.push({ group: 'Activity', name: 'Notifications', run: () => ctx.openDrawer('notices') });
  out.push({ group: 'Settings', name: 'Notification settings', run: () => ctx.preferences.open('notifications') });
  out.push({ group: 'Settings', name: 'Download settings', run: () => ctx.preferences.open('downloads') });
  if (state.hello?.traySupported) out.push({ group: 'Window', name: 'Move to system tray', run: () => ctx.send('win.tray', {}) });
  for (const h of state.heroes || []) out.push({ group: 'Hero', name: h.name, hint: `${h.class} · Level ${h.level}`, run: () => { ctx.heroes.select(h.id); ctx.view('heroes'); } });
  return out;
}

export function createPalette(ctx) {
  let matches = [];
  let index = 0;

  function paint() {
    const list = $('palette-list');
    if (!list) return;
    setShown('palette-empty', matches.length === 0);
    list.replaceChildren(...matches.map((a, i) => {
      const b = make('button', { type: 'button', role: 'option', className: 'palette-item', 'aria-selected': i === index ? 'true' : 'false' }, [
        make('small', { text: a.group }), make('strong', { text: a.name }), make('span', { text: a.hint || '' }),
      ]);
      b.addEventListener('click', () => run(i));
      return b;
    }));
    list.children[index]?.scrollIntoView({ block: 'nearest' });
  }

  function update(query) {
    matches = filterActions(paletteActions(ctx), query);
    index = 0;
    paint();
  }

  function run(i) {
    const action = matches[i];
    if (!action) return;
    ctx.closeDialog('palette');
    action.run();
  }

  function open() {
    ctx.closeDialog('drawer');
    const input = $('palette-input');
    if (input) input.value = '';
    update('');
    ctx.openDialog('palette');
    input?.focus();
  }

  function key(event) {
    if (event.key === 'ArrowDown') { index = Math.min(matches.length - 1, index + 1); paint(); event.preventDefault(); }
    else if (event.key === 'ArrowUp') { index = Math.max(0, index - 1); paint(); event.preventDefault(); }
    else if (event.key === 'Enter') { run(index); event.preventDefault(); }
  }

  return { open, update, key, get matches() { return matches; } };
}
