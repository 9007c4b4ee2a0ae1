import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseSettings, sameOption, checkValue, isTicked, resolutionList } from '../page/forge-tools.js';
import { readPreferences, allowed } from '../page/preferences.js';
import { cleanLibrary, libraryStatus } from '../page/library.js';
import { validRoster, isModelPath, rosterChanges } from '../page/roster.js';
import { signedIn, flush } from './harness.mjs';

test('settings text and option comparison', () => {
  assert.deepEqual([...parseSettings('A=1\n=skip\nnokey\nB=x=y\nC=')], [['A', '1'], ['B', 'x=y'], ['C', '']]);
  const same = [['60', '60.0', true], ['60', '61', false], [undefined, undefined, true], [undefined, '0', false], ['', '0', false], [' ', ' ', true], ['True', 'True', true], ['abc', 'ABC', false]];
  for (const [a, b, expected] of same) assert.equal(sameOption(a, b), expected, `${a} ${b}`);
  assert.equal(isTicked('true', false), true);
  assert.equal(isTicked('TRUE', true), false);
  assert.deepEqual([checkValue('unreal', true, false), checkValue('remastered', true, false), checkValue('unreal', true, true)], ['True', 'TRUE', 'False']);
  assert.deepEqual(resolutionList('', '800', '600').slice(0, 2), ['800x600', '1920x1080']);
  assert.deepEqual(resolutionList('1280x720,1024x768', undefined, undefined), ['1280x720', '1024x768']);
});

test('Forge stages only real changes and saves them with the launcher choices', async () => {
  const t = await signedIn({ client: 'remastered' });
  const forge = t.page.ctx.forge;
  t.page.view('forge');
  t.receive({ type: 'config', client: 'remastered', status: 'ready', data: 'USER.MOUSE_SENSITIVITY=3\nVIDEO.SHADOW=true', defaults: '' });
  assert.equal(forge.recount(), 0);
  forge.stage('USER.MOUSE_SENSITIVITY', '3.0');
  assert.equal(forge.recount(), 0, 'the same number is no change');
  forge.stage('USER.MOUSE_SENSITIVITY', '4');
  forge.stage('VIDEO.SHADOW', 'FALSE');
  forge.stage('VIDEO.SHADOW', 'true');
  forge.setChoice('autoUpdate', false);
  assert.equal(forge.recount(), 2);
  t.clearSent();
  assert.equal(forge.save(), true);
  assert.deepEqual(t.commands('config.set'), [{ cmd: 'config.set', data: 'USER.MOUSE_SENSITIVITY=4', graphicsApi: 'auto', server: '-1', channel: 'stable', closeOnPlay: 'false', crashReports: 'false', autoUpdate: 'false' }]);
  t.receive({ type: 'config.saved', ok: false });
  assert.equal(forge.recount(), 2, 'a failed save keeps the edits');
  forge.save();
  t.receive({ type: 'config.saved', ok: true });
  assert.equal(forge.recount(), 0);
  assert.equal(t.state.hello.autoUpdate, false);
  assert.equal(t.state.config.get('USER.MOUSE_SENSITIVITY'), '4');
});

test('Forge refuses game settings while a game runs and a channel change while busy', async () => {
  const t = await signedIn({ client: 'remastered' });
  const forge = t.page.ctx.forge;
  t.receive({ type: 'config', client: 'remastered', status: 'ready', data: 'VIDEO.GAMMA=4', defaults: '' });
  t.receive({ type: 'play', phase: 'running', multiClient: false });
  forge.stage('VIDEO.GAMMA', '5');
  assert.equal(forge.save(), false);
  assert.equal(t.page.ctx.shell.shown[0].title, 'Game settings in use');
  forge.stage('VIDEO.GAMMA', '4');
  forge.setChoice('channel', 'beta');
  assert.equal(forge.save(), false);
  assert.equal(t.page.ctx.shell.shown[0].title, 'Client busy');
  assert.equal(t.commands('config.set').length, 0);
  // A configuration for another client kind is ignored.
  t.receive({ type: 'config', client: 'unreal', status: 'ready', data: 'VIDEO.GAMMA=1', defaults: '' });
  assert.equal(t.state.config.get('VIDEO.GAMMA'), '4');
});

test('notification preferences', () => {
  assert.deepEqual(readPreferences('{"world":false,"chronicle":"no"}'), { world: false, chronicle: true, installationComplete: true });
  assert.deepEqual(readPreferences(`{"world":false,"pad":"${'x'.repeat(256)}"}`), { world: true, chronicle: true, installationComplete: true });
  assert.deepEqual(readPreferences('[false]'), { world: true, chronicle: true, installationComplete: true });
  const prefs = { world: false, chronicle: true, installationComplete: true };
  assert.equal(allowed(prefs, 'world', 'info'), false);
  assert.equal(allowed(prefs, 'world', 'bad'), true);
  assert.equal(allowed(prefs, 'heroes', 'info'), true);
});

test('a stored preference turns a category off and all-on removes the key', async () => {
  const t = await signedIn();
  const prefs = t.page.ctx.preferences;
  const key = `${t.page.ctx.shell.prefKey()}.notificationPreferences`;
  prefs.set('installationComplete', false);
  assert.equal(t.storage.getItem(key), '{"world":true,"chronicle":true,"installationComplete":false}');
  assert.equal(prefs.allowNotice('installationComplete', 'ok'), false);
  prefs.restore();
  assert.equal(t.storage.getItem(key), null);
});

test('library records are cleaned; collection names are distinct after normalising', async () => {
  const now = Date.UTC(2026, 0, 1);
  const clean = cleanLibrary({ layout: 'list', favorite: 'yes', lastPlayed: now + 1, collections: [{ name: '  Raid  ' }, { name: 'RAID' }, { name: '' }, { name: 5 }, { name: 'x'.repeat(50), member: true }] }, now);
  assert.deepEqual(clean, { layout: 'list', favorite: false, lastPlayed: 0, collections: [{ name: 'Raid', member: false }, { name: 'x'.repeat(40), member: true }] });
  assert.equal(cleanLibrary(null, now).layout, 'grid');

  const t = await signedIn();
  const library = t.page.ctx.library;
  await library.refresh();
  assert.equal(library.createCollection('raid'), true);
  assert.equal(library.createCollection('Raid'), false);
  for (let i = 1; i < 30; i += 1) library.createCollection(`c${i}`);
  assert.equal(library.prefs.collections.length, 30);
  assert.equal(library.createCollection('one more'), false);
  const keys = [...t.storage.map.keys()].filter((k) => k.startsWith('lumaris.library.v1.'));
  assert.equal(keys.length, 1);
  assert.match(keys[0], /^lumaris\.library\.v1\.[0-9a-f]{64}$/);
});

test('library status line', () => {
  const rows = [
    [{ playing: true }, 'Running'], [{ phase: 'error' }, 'Check needs attention'], [{ phase: 'download' }, 'Downloading update'],
    [{ phase: 'self' }, 'Installation in progress'], [{ phase: 'available' }, 'Update available'],
    [{ phase: 'done', availability: 'missing' }, 'Not installed in the configured folder'],
    [{ phase: 'done', availability: 'installed', checked: true }, 'Ready on this PC'],
    [{ phase: 'idle', availability: 'installed' }, 'Installed · checking readiness'],
  ];
  for (const [s, expected] of rows) assert.equal(libraryStatus(s), expected);
});

test('roster answers and model paths', () => {
  const hero = (id, slot, extra = {}) => ({ id, name: `H${id}`, slot, level: 10, class: 'Mage', ...extra });
  const ok = (characters) => validRoster({ ok: true, status: 200, data: { characters } });
  assert.equal(ok([hero(1, 0), hero(2, 1)]), true);
  assert.equal(ok([hero(1, 0), hero(2, 0)]), false, 'two heroes on one slot');
  assert.equal(ok([hero(1, 5)]), false);
  assert.equal(ok([hero(1, 0, { level: 3.5 })]), false);
  assert.equal(validRoster({ ok: true, data: { characters: {} } }), false);

  const base = '/assets/game/unreal-roster/r1m2h3f4b5j6s7_';
  const paths = [
    [`${base}.glb`, true], [`${base}h0123456789abcdef.glb`, true], [`${base}0x1x0-3x255x9.glb`, true],
    [`${base}3x1x0-3x2x0.glb`, false], [`${base}1x0x0.glb`, false], [`${base}17x1x0.glb`, false],
    ['/assets/game/unreal-roster/r01m2h3f4b5j6s7_.glb', false], ['/assets/game/unreal-roster/r256m2h3f4b5j6s7_.glb', false],
    [`${base}h0123456789ABCDEF.glb`, false], [`${base}.GLB`, false], ['/assets/game/unreal-roster/r1m2h3f4b5j6s7.glb', false],
  ];
  for (const [path, expected] of paths) assert.equal(isModelPath(path), expected, path);
});

test('roster changes after a game: one line per hero', () => {
  const before = [{ id: 1, name: 'Vela', level: 30, slot: 0 }, { id: 2, name: 'Old', level: 1, slot: 1 }];
  const after = [{ id: 1, name: 'Vela', level: 31, slot: 2 }, { id: 3, name: 'New', level: 1, slot: 0 }];
  assert.deepEqual(rosterChanges(before, after), [
    { name: 'Vela', detail: 'Level 30 → 31 · Slot 1 → 3' },
    { name: 'New', detail: 'Added to your roster' },
    { name: 'Old', detail: 'No longer on your roster' },
  ]);
});

test('a remembered hero that moved slot is selected but not chosen; an unchanged read keeps the objects', async () => {
  const hero = { id: 7, name: 'Vela', slot: 3, level: 30, class: 'Mage' };
  const storage = (await import('./harness.mjs')).memoryStorage();
  storage.setItem('lumaris.hero.v1.["https://lumaris.test","ana"]', JSON.stringify({ id: 7, slot: 2, direct: true }));
  const t = await signedIn({}, { storage, routes: { '/api/launcher/roster': { ok: true, status: 200, data: { characters: [{ id: 1, name: 'A', slot: 0, level: 1, class: 'Mage' }, hero] } } } });
  await flush();
  assert.equal(t.state.hero.id, 7);
  assert.equal(t.state.chosen, false);
  const before = t.state.hero;
  await t.page.ctx.heroes.loadRoster();
  assert.equal(t.state.hero, before);
  t.page.ctx.heroes.select(7);
  assert.equal(t.state.chosen, true);
  assert.deepEqual(JSON.parse(storage.getItem('lumaris.hero.v1.["https://lumaris.test","ana"]')), { id: 7, slot: 3, direct: true });
});

test('forgetting the saved hero history removes the hero memory and the launch history of this account only', async () => {
  const storage = (await import('./harness.mjs')).memoryStorage();
  const key = 'lumaris.hero.v1.["https://lumaris.test","ana"]';
  const other = 'lumaris.hero.v1.["https://lumaris.test","bo"]';
  storage.setItem(other, JSON.stringify({ id: 1, slot: 0, direct: true }));
  const hero = { id: 7, name: 'Vela', slot: 3, level: 30, class: 'Mage' };
  const t = await signedIn({}, { storage, routes: { '/api/launcher/roster': { ok: true, status: 200, data: { characters: [hero] } } } });
  await flush();
  const heroes = t.page.ctx.heroes;
  assert.equal(heroes.hasHistory(), false);
  heroes.select(7);
  heroes.launched(t.state.hero);
  assert.equal(heroes.hasHistory(), true);
  heroes.forgetHistory();
  assert.equal(storage.getItem(key), null);
  assert.equal(storage.getItem(`${key}.launches`), null);
  assert.equal(heroes.hasHistory(), false);
  assert.notEqual(storage.getItem(other), null);
  // The hero stays selected for this visit; only what this PC kept is gone.
  assert.equal(t.state.hero.id, 7);
});

test('the review of defaults lists differing engine-port settings and stages them', async () => {
  const t = await signedIn({ client: 'unreal' });
  const forge = t.page.ctx.forge;
  t.page.view('forge', 'gameplay');
  t.receive({ type: 'config', client: 'unreal', status: 'ready', data: 'Sensitivity=5\nHideDamage=True\nInvertY=true\nShowNames=True', defaults: 'Sensitivity=3\nHideDamage=False\nInvertY=True\nShowNames=True' });
  assert.deepEqual(forge.reviewRows().map((r) => r.text), ['Mouse sensitivity: 5 → 3', 'Damage numbers: Off → On']);
  forge.applyDefaults();
  assert.equal(forge.recount(), 2);
  assert.deepEqual(forge.reviewRows(), []);
  forge.selectTab('sound');
  t.receive({ type: 'config', client: 'unreal', status: 'ready', data: 'MusicVolume=0.5', defaults: 'MusicVolume=0.8' });
  assert.deepEqual(forge.reviewRows().map((r) => r.text), ['Music: 50% → 80%']);
});

test('exported pictures follow the appearance rule', async () => {
  const { appearanceAllowed } = await import('../page/roster.js');
  const png = '/assets/game/unreal-roster/r1m2h3f4b5j6s7_.png';
  assert.equal(appearanceAllowed({ appearance_key: null }, png, 'png'), true);
  assert.equal(appearanceAllowed({ appearance_key: 'r1m2h3f4b5j6s7_' }, png, 'png'), true);
  assert.equal(appearanceAllowed({ appearance_key: 'r1m2h3f4b5j6s8_' }, png, 'png'), false, 'the path must name the key');
  assert.equal(appearanceAllowed({ appearance_key: 'r01m2h3f4b5j6s7_' }, '/assets/game/unreal-roster/r01m2h3f4b5j6s7_.png', 'png'), false, 'the key must be known');
  assert.equal(appearanceAllowed({}, '/assets/game/unreal-roster/Shot.png', 'png'), false);
  assert.equal(appearanceAllowed({}, '/assets/game/unreal-roster/r1m2h3f4b5j6s7_.glb', 'glb'), true);
});
