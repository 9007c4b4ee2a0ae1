import { test } from 'node:test';
import assert from 'node:assert/strict';
import { patchBar, playButton, sampleSpeed } from '../page/operations.js';
import { signedIn, makePage, baseHello, flush } from './harness.mjs';

test('the bar follows each patch phase', () => {
  const state = { hello: { client: 'unreal', patchListEnabled: true }, patchMode: 'check', speed: null };
  const cases = [
    [{ phase: 'manifest' }, 'verify', 'Checking for updates', 'Reading the patch list'],
    [{ phase: 'verify', index: 3, count: 10, done: 3, total: 10, file: 'data/a.pak' }, 'verify', 'Verifying files · 3/10', 'data/a.pak'],
    [{ phase: 'download', done: 250, total: 1000, file: 'b.pak' }, 'download', 'Downloading update · 25%', '250 B of 1.0 KB · b.pak'],
    [{ phase: 'release', step: 'verify', done: 0, total: 0 }, 'verify', 'Installing the signed release…', 'Verifying every object before it becomes active'],
    [{ phase: 'paused' }, 'idle', 'Download paused', 'Verified pieces are kept on this PC.'],
    [{ phase: 'available', release: '2.1', files: 3, bytes: 2500000, remove: 1 }, 'idle', 'Update available · v2.1', '2.5 MB to download · 3 files changed · 1 to remove'],
    [{ phase: 'done', version: 12, downloaded: 2000, changed: 1, removed: 2 }, 'done', 'Up to date', 'Downloaded 2.0 KB across 1 file, 2 removed'],
    [{ phase: 'done', version: 0 }, 'done', 'Ready', 'No patch version reported'],
    [{ phase: 'done', version: 12, pending: true }, 'done', 'Ready', 'Update downloading in the background · it installs after you play'],
    [{ phase: 'error' }, 'error', 'Update failed', 'Something went wrong.'],
  ];
  for (const [msg, meter, title, detail] of cases) {
    const bar = patchBar(state, msg);
    assert.deepEqual([bar.meter, bar.title, bar.detail], [meter, title, detail], msg.phase);
  }
  const missing = patchBar({ hello: { client: 'missing' } }, { phase: 'available', version: 4, files: 0, remove: 0 });
  assert.equal(missing.title, 'Ready to install · patch 4');
  assert.equal(patchBar({ hello: { client: 'missing' } }, { phase: 'done', version: 4 }).title, 'Client missing');
  assert.equal(patchBar({ hello: { patchListEnabled: false } }, { phase: 'done', version: 4 }).detail, 'Local package · website patching off');
});

test('the transfer rate blends samples taken more than 700 ms apart', () => {
  let s = sampleSpeed(null, 0, 1000);
  s = sampleSpeed(s, 500, 1500);
  assert.equal(s.rate, 0, 'a span under 700 ms keeps the sample');
  s = sampleSpeed(s, 1000, 2000);
  assert.equal(s.rate, 1000);
  s = sampleSpeed(s, 3000, 3000);
  assert.equal(s.rate, 1000 * 0.6 + 2000 * 0.4);
});

test('the Play button takes the first matching row', () => {
  const base = { account: {}, hello: { client: 'unreal' }, patchPhase: 'done', patched: true };
  const rows = [
    [{ starting: true }, 'Starting', false],
    [{ playing: true }, 'In game', false],
    [{ playing: true, account: { multi_client: true } }, 'Play', true],
    [{ patchPhase: 'download' }, 'Updating', false],
    [{ patchPhase: 'verify' }, 'Preparing', false],
    [{ patchPhase: 'paused' }, 'Resume', true],
    [{ patchPhase: 'cancelled' }, 'Check for updates', true],
    [{ patchPhase: 'available', update: {}, playing: true, multiClient: true }, 'Update waiting', false],
    [{ patchPhase: 'error', update: {} }, 'Retry update', true],
    [{ patchPhase: 'available', update: {}, hello: { client: 'missing' } }, 'Install', true],
    [{ patchPhase: 'error' }, 'Retry check', true],
    [{ hello: { client: 'missing' } }, 'No client', false],
    [{ realm: 'offline' }, 'Play', false],
    [{ patched: false }, 'Play', false],
    [{ account: null }, 'Play', false],
  ];
  for (const [change, label, enabled] of rows) {
    const b = playButton({ ...base, ...change });
    assert.deepEqual([b.label, b.enabled], [label, enabled], JSON.stringify(change));
  }
  assert.equal(playButton({ ...base, realm: 'partial' }).sub, 'Realm partly down · waiting for it');
  assert.equal(playButton({ ...base, chosen: true, hero: { name: 'Vela' } }).sub, 'As Vela');
  assert.equal(playButton({ ...base, hello: { client: 'classic' } }).sub, 'Classic game sign-in');
});

test('a patch request is refused while a run is active, a game runs, or for repairs with local patching', async () => {
  const t = await signedIn();
  t.receive({ type: 'patch', phase: 'download', done: 1, total: 10 });
  assert.equal(t.page.ctx.operations.requestPatch('check'), false);
  t.receive({ type: 'patch', phase: 'done', version: 12 });
  t.receive({ type: 'play', phase: 'running', multiClient: false });
  assert.equal(t.page.ctx.operations.requestPatch('check'), false);
  assert.equal(t.commands('patch').length, 0);

  const local = await signedIn({ patchListEnabled: false });
  assert.equal(local.page.ctx.operations.requestPatch('repair'), false);
  assert.equal(local.page.ctx.operations.requestPatch('check'), true);
  assert.deepEqual(local.commands('patch'), [{ cmd: 'patch', mode: 'check' }]);
});

test('an available update installs by itself unless the client is missing or automatic updates are off', async () => {
  const auto = await signedIn();
  auto.receive({ type: 'patch', phase: 'manifest' });
  auto.receive({ type: 'patch', phase: 'available', mode: 'check', release: '2.0', files: 2, bytes: 10, remove: 0, notes: 'Fixes\nMore' });
  assert.deepEqual(auto.commands('patch'), [{ cmd: 'patch', mode: 'apply' }]);

  const missing = await signedIn({ client: 'missing' });
  missing.receive({ type: 'patch', phase: 'available', mode: 'check', release: '2.0', files: 2, bytes: 10, remove: 0 });
  assert.equal(missing.commands('patch').length, 0);
  assert.equal(missing.state.playButtonState.label, 'Install');

  const ask = await signedIn({ autoUpdate: false });
  ask.receive({ type: 'patch', phase: 'available', mode: 'check', version: 13, files: 1, bytes: 10, remove: 0 });
  assert.equal(ask.commands('patch').length, 0);
  assert.equal(ask.state.playButtonState.label, 'Update');
  // A failed install keeps the update: Play then offers to retry it.
  ask.page.ctx.operations.pressPlay();
  assert.deepEqual(ask.commands('patch'), [{ cmd: 'patch', mode: 'apply' }]);
  ask.receive({ type: 'patch', phase: 'error', mode: 'apply', message: 'Disk full' });
  assert.equal(ask.state.playButtonState.label, 'Retry update');
  assert.equal(ask.state.bar.detail, 'Disk full');
});

test('Play sends the chosen slot, or character selection, and follows the game', async () => {
  const hero = { id: 7, name: 'Vela', slot: 2, level: 30, class: 'Mage' };
  const t = await signedIn({}, { routes: { '/api/launcher/roster': { ok: true, status: 200, data: { characters: [hero] } } } });
  await flush();
  assert.equal(t.state.hero.id, 7);
  assert.equal(t.state.chosen, true);
  await t.page.ctx.operations.pressPlay();
  assert.deepEqual(t.commands('play'), [{ cmd: 'play', slot: '3' }]);
  assert.equal(t.state.playButtonState.label, 'Starting');
  t.receive({ type: 'play', phase: 'running', multiClient: false });
  assert.equal(t.state.playButtonState.label, 'In game');
  assert.deepEqual(t.page.ctx.shell.shown.map((s) => s.title).filter((title) => title.endsWith(' started')), ['Lumaris started']);
  t.receive({ type: 'play', phase: 'exited', running: false, code: 0 });
  assert.equal(t.state.playButtonState.label, 'Play');

  // The hero moved to another slot since the roster was read: Play stops and asks again.
  t.site['/api/launcher/roster'] = { ok: true, status: 200, data: { characters: [{ ...hero, slot: 4 }] } };
  t.clearSent();
  await t.page.ctx.operations.pressPlay();
  assert.equal(t.commands('play').length, 0);
  assert.equal(t.state.starting, false);
  assert.equal(t.state.chosen, false);
});

test('a refused play grant for a banned PC shows the banned screen; other errors keep the screen', async () => {
  const t = await signedIn({ client: 'classic' });
  await t.page.ctx.operations.pressPlay();
  assert.deepEqual(t.commands('play'), [{ cmd: 'play', slot: '0' }]);
  t.receive({ type: 'play', phase: 'error', running: false, message: 'Lumaris is already running on this PC.' });
  assert.equal(t.state.screen, 'app');
  t.receive({ type: 'play', phase: 'error', running: false, status: 403, error: 'pc_banned', message: 'Banned', reason: 'Cheating', since: '2026-01-02' });
  assert.equal(t.state.screen, 'banned');
  assert.equal(t.state.account, null);
  assert.ok(t.commands('session.clear').length === 1);
});

test('a multi-client account keeps Play enabled while a game runs', async () => {
  const t = makePage({ routes: { '/api/launcher/me': { ok: true, status: 200, data: { display_name: 'Ana', multi_client: true } } } });
  t.receive(baseHello());
  await flush();
  t.receive({ type: 'patch', phase: 'done', version: 12 });
  t.receive({ type: 'play', phase: 'running', multiClient: true });
  assert.equal(t.state.playButtonState.enabled, true);
});

test('a realm reported offline holds Play until the next report', async () => {
  const online = { ok: true, status: 200, data: { status: { login: true, world: true, checked_at: 0 } } };
  const t = await signedIn();
  const feed = (login, world) => ({ ok: true, status: 200, data: { status: { login, world, checked_at: Math.floor(t.clock.now / 1000) } } });
  t.site['/api/launcher/feed'] = feed(false, false);
  await t.page.ctx.feed.load();
  assert.equal(t.state.playButtonState.sub, 'Realm offline · waiting for it');
  assert.equal(t.state.playButtonState.enabled, false);
  t.site['/api/launcher/feed'] = feed(true, true);
  await t.page.ctx.feed.load();
  assert.equal(t.state.playButtonState.enabled, true);
  // A realm notice follows the change.
  assert.ok(t.page.ctx.shell.notices.list.some((n) => n.title === 'Realm online'));
  // A sample 121 s old reads as the last known report and does not hold Play.
  t.site['/api/launcher/feed'] = { ...online, data: { status: { login: false, world: false, checked_at: Math.floor(t.clock.now / 1000) - 121 } } };
  await t.page.ctx.feed.load();
  assert.equal(t.state.realm, 'stale');
  assert.equal(t.state.playButtonState.enabled, true);
});

test('the update center asks once before closing a running game for a ready update', async () => {
  const t = await signedIn();
  t.receive({ type: 'play', phase: 'running', multiClient: false });
  t.receive({ type: 'update', phase: 'ready' });
  const ops = t.page.ctx.operations;
  ops.openCenter();
  ops.centerAction();
  assert.equal(t.commands('update.restart').length, 0);
  assert.equal(ops.center.confirm, true);
  ops.centerAction();
  assert.deepEqual(t.commands('update.restart'), [{ cmd: 'update.restart', confirmed: 'true' }]);
  // Closing the dialog forgets a first press.
  ops.centerAction();
  ops.closeCenter();
  ops.openCenter();
  assert.equal(ops.center.confirm, false);
});

test('a patch result naming another client kind asks for the settings again while Forge is open', async () => {
  const t = await signedIn();
  t.page.view('forge');
  t.receive({ type: 'config', client: 'unreal', status: 'ready', data: 'ShowFps=True', defaults: '' });
  t.clearSent();
  t.receive({ type: 'patch', phase: 'done', mode: 'check', client: 'remastered', version: 12 });
  assert.equal(t.state.hello.client, 'remastered');
  assert.deepEqual(t.commands('config.get'), [{ cmd: 'config.get' }]);
});
