import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHistory, createNoticeList } from '../page/shell.js';
import { readMessage, findChannel, createBridge } from '../page/bridge.js';
import { formatSize, formatSpeed, formatDuration, formatAge } from '../page/format.js';
import { text } from '../page/messages.js';
import { stepState } from '../page/setup.js';
import { makePage, baseHello, flush } from './harness.mjs';
import { readFileSync } from 'node:fs';

test('formatters', () => {
  const cases = [
    [formatSize(999), '999 B'], [formatSize(1500), '1.5 KB'], [formatSize(2.25e6), '2.3 MB'], [formatSize(3.456e9), '3.46 GB'],
    [formatSize(-1), '—'], [formatSize(NaN), '—'],
    [formatSpeed(12.5e6), '100 Mbps'], [formatSpeed(250000), '2.0 Mbps'], [formatSpeed(1000), '8 Kbps'], [formatSpeed(-5), '—'],
    [formatDuration(3900), '1h 5m'], [formatDuration(180), '3m 0s'], [formatDuration(45), '45s'], [formatDuration(0.2), '1s'],
    [formatAge(0, 30000), 'just now'], [formatAge(0, 5 * 60000), '5m ago'], [formatAge(0, 3 * 3600000), '3h ago'], [formatAge(0, 2 * 86400000), '2d ago'],
    [text('unread', { count: 3 }), '3 unread'], [text('publicChecked', { time: '12:00' }), 'Checked 12:00'],
  ];
  for (const [actual, expected] of cases) assert.equal(actual, expected);
});

test('history keeps the last 35 visits and replays without recording', () => {
  const h = createHistory();
  for (let i = 0; i < 36; i += 1) h.visit(`v${i}`);
  assert.equal(h.length, 35);
  let steps = 0;
  while (h.back()) steps += 1;
  assert.equal(steps, 34);
  assert.equal(h.current, 'v1');
  h.forward();
  h.visit('x');
  assert.equal(h.forward(), null, 'a new visit drops the forward entries');
  h.visit('x');
  assert.equal(h.length, 3, 'a visit equal to the current entry is not recorded');
});

test('identical notices within 30 seconds appear once; 35 at most', () => {
  let now = 0;
  const list = createNoticeList(() => now);
  assert.ok(list.add('Realm online', 'changed'));
  now = 29999;
  assert.equal(list.add('Realm online', 'changed'), null);
  now = 30000;
  assert.ok(list.add('Realm online', 'changed'));
  for (let i = 0; i < 40; i += 1) list.add(`n${i}`, '');
  assert.equal(list.list.length, 35);
  assert.equal(list.list[0].title, 'n39');
});

test('the native channel: chrome.webview, and only objects with a type', () => {
  const posted = [];
  const listeners = [];
  const scope = { chrome: { webview: { postMessage: (m) => posted.push(m), addEventListener: (type, l) => listeners.push(l) } } };
  const bridge = createBridge(scope);
  assert.equal(bridge.available, true);
  const received = [];
  bridge.listen((m) => received.push(m));
  for (const data of ['{"type":"patch","phase":"done"}', { type: 'hello' }, '[1,2]', 'not json', { cmd: 'x' }, null]) listeners[0]({ data });
  assert.deepEqual(received.map((m) => m.type), ['patch', 'hello']);
  bridge.send('auth.focus', { field: 'user' });
  assert.deepEqual(posted, [{ cmd: 'auth.focus', field: 'user' }]);
  assert.equal(findChannel({}), null);
  assert.equal(findChannel({ webkit: { messageHandlers: { lumaris: { postMessage() {} } } } }), null);
  assert.equal(createBridge({}).send('ready'), false);
  assert.equal(readMessage('{"type":1}'), null);
});

test('without the native channel the page stays on boot and sends nothing', async () => {
  const { createPage } = await import('../page/page.js');
  const page = createPage({ bridge: createBridge({}) });
  assert.equal(page.start(), false);
  assert.equal(page.state.screen, 'boot');
});

test('messages before the hello are ignored; only the first hello counts', async () => {
  const t = makePage();
  t.receive({ type: 'patch', phase: 'error', message: 'x' });
  assert.equal(t.state.patchPhase, 'idle');
  t.receive(baseHello({ hasSession: false, channel: 'beta' }));
  t.receive(baseHello({ hasSession: false, channel: 'stable' }));
  assert.equal(t.state.hello.channel, 'beta');
  assert.deepEqual(t.sent[0], { cmd: 'ready' });
});

test('guests see only World and Chronicle; a hello asking for one opens it as a guest', async () => {
  const t = makePage();
  t.receive(baseHello({ hasSession: false, initialView: 'chronicle' }));
  await flush();
  assert.equal(t.state.screen, 'app');
  assert.equal(t.state.currentView, 'chronicle');
  t.page.view('forge');
  assert.equal(t.state.currentView, 'chronicle');
  t.page.view('world');
  assert.equal(t.state.currentView, 'world');
  const safe = makePage();
  safe.receive(baseHello({ hasSession: false, initialView: 'chronicle', safeMode: true }));
  await flush();
  assert.equal(safe.state.screen, 'login', 'safe mode ignores the asked view');
});

test('the command palette offers each drawer panel to an account and only the two public views to a guest', async () => {
  const { paletteActions } = await import('../page/palette.js');
  const { signedIn } = await import('./harness.mjs');
  const t = await signedIn();
  const opened = [];
  t.page.ctx.openDrawer = (panel) => opened.push(panel);
  const actions = paletteActions(t.page.ctx);
  for (const [group, name, panel] of [['Account', 'Account overview', 'account'], ['Community', 'Public realm chat', 'community'],
    ['Support', 'Support and diagnostics', 'support'], ['Activity', 'Notifications', 'notices']]) {
    const action = actions.find((a) => a.group === group && a.name === name);
    assert.ok(action, name);
    action.run();
    assert.equal(opened.at(-1), panel);
  }
  const guest = makePage();
  guest.receive(baseHello({ hasSession: false }));
  await flush();
  assert.deepEqual(paletteActions(guest.page.ctx).filter((a) => a.group !== 'Discover').map((a) => a.name), ['World', 'Chronicle']);
});

test('window and tray errors become toasts', async () => {
  const t = makePage();
  t.receive(baseHello());
  await flush();
  t.receive({ type: 'window.error', message: '' });
  t.receive({ type: 'tray.error', message: 'The desktop session could not show Lumaris in the system tray.' });
  assert.deepEqual(t.page.ctx.shell.shown.slice(0, 2).map((s) => [s.title, s.detail]), [
    ['Could not move to system tray', 'The desktop session could not show Lumaris in the system tray.'],
    ['Window action unavailable', 'Try again when the current operation finishes.'],
  ]);
});

test('the setup screen: install waits, update begins at once, close cancels then finishes', async () => {
  const setupHello = (mode) => baseHello({ setupMode: mode, setupDir: '/opt/lumaris', setupGameDir: '/games', setupVersion: '1.0.20', setupInstalled: '1.0.19', setupNative: false, setupNativeOffer: false, setupUnrealGameDir: '/games' });
  const install = makePage();
  install.receive(setupHello('install'));
  assert.equal(install.state.screen, 'setup');
  assert.equal(install.commands('setup.begin').length, 0);
  install.page.ctx.setup.action();
  assert.deepEqual(install.commands('setup.begin'), [{ cmd: 'setup.begin', desktop: 'true', startup: 'false', native: 'false' }]);
  install.receive({ type: 'setup', step: 'error', code: 'running', message: 'Lumaris is open. Close it (check the system tray), then try again.' });
  assert.equal(install.page.ctx.setup.state.phase, 'error');

  const update = makePage();
  update.receive(setupHello('update'));
  assert.equal(update.commands('setup.begin').length, 1);
  assert.equal(update.commands('patch').length, 0, 'nothing else of the launcher starts');

  const remove = makePage();
  remove.receive(setupHello('uninstall'));
  remove.page.ctx.setup.close();
  remove.page.ctx.setup.action();
  remove.receive({ type: 'setup', step: 'removed', percent: 100 });
  remove.page.ctx.setup.close();
  assert.deepEqual(remove.sent.slice(1).map((m) => m.cmd), ['setup.cancel', 'setup.remove', 'setup.finish']);
});

test('setup steps are done, current or plain by the reported step', () => {
  assert.deepEqual(['copy', 'verify', 'shortcuts', 'register'].map((i) => stepState(i, 'settings')), ['done', 'done', 'plain', 'plain']);
  assert.equal(stepState('copy', 'copy'), 'current');
  assert.equal(stepState('register', 'starting'), 'done');
});

test('the palette matches every term and offers guests only their destinations', async () => {
  const { filterActions } = await import('../page/palette.js');
  const actions = [{ group: 'Go to', name: 'Hero Hall' }, { group: 'Hero', name: 'Vela', hint: 'Mage · Level 30' }, { group: 'Settings', name: 'Forge · Audio' }];
  assert.deepEqual(filterActions(actions, '  hero  ').map((a) => a.name), ['Hero Hall', 'Vela']);
  assert.deepEqual(filterActions(actions, 'MAGE 30').map((a) => a.name), ['Vela']);
  assert.equal(filterActions(Array.from({ length: 80 }, (_, i) => ({ group: 'g', name: `n${i}` })), '').length, 60);

  const guest = makePage();
  guest.receive(baseHello({ hasSession: false }));
  await flush();
  guest.page.ctx.palette.update('');
  assert.deepEqual(guest.page.ctx.palette.matches.filter((a) => a.group === 'Go to').map((a) => a.name), ['World', 'Chronicle']);
  assert.equal(guest.page.ctx.palette.matches.some((a) => a.group === 'Account'), false);
});

test('public chat keeps public lines of known channels, newest first', async () => {
  const { cleanChat } = await import('../page/player-tools.js');
  const lines = [
    { channel: 'trade', name: ' Vela ', text: 'WTS sword', time: '2026-12-13T10:00:00Z' },
    { channel: 'whisper', name: 'x', text: 'private', time: '2026-12-13T11:00:00Z' },
    { channel: 'local', name: 'me', text: 'mine', mine: true },
    { channel: 'local', name: 'y', text: 'to you', target: 'Vela' },
    { channel: 'yell', name: 'z', text: '   ' },
    { channel: 'notice', name: '', text: 'Server restart', time: 'not a time' },
    { channel: 'area', name: 'n'.repeat(70), text: 't'.repeat(700), time: '2026-12-13T12:00:00Z' },
  ];
  const kept = cleanChat({ lines });
  assert.deepEqual(kept.map((l) => l.channel), ['area', 'trade', 'notice']);
  assert.equal(kept[0].name.length, 60);
  assert.equal(kept[0].text.length, 600);
  assert.equal(kept[1].name, 'Vela');
  assert.equal(kept[2].time, null);
  assert.equal(cleanChat({ lines: 'x' }), null);
  const many = Array.from({ length: 200 }, (_, i) => ({ channel: 'local', name: 'a', text: `m${i}`, time: i * 1000 }));
  const fifty = cleanChat({ lines: many });
  assert.equal(fifty.length, 50);
  assert.equal(fifty[0].text, 'm199');
});

test('the page runs only its own files as script', () => {
  const html = readFileSync(new URL('../page/index.html', import.meta.url), 'utf8');
  const policy = /<meta http-equiv="Content-Security-Policy" content="([^"]*)">/.exec(html)[1];
  const directives = Object.fromEntries(policy.split(';').map((d) => d.trim().split(/\s+/)).map(([name, ...values]) => [name, values]));
  // Site files come from the same origin through the proxy: 'self' would let them run.
  assert.deepEqual(directives['script-src'], ['lumaris://launcher/_l/']);
  assert.deepEqual(directives['frame-src'], ["'none'"]);
  assert.deepEqual(directives['object-src'], ["'none'"]);
});
