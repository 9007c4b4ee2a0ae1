import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cleanHistory, loadHistory, completedTitle, resultText, actionOf, HISTORY_KEY } from '../page/installation.js';
import { signedIn, makePage, baseHello, flush, memoryStorage, INSTALLATION_ID } from './harness.mjs';

const DAY = 86400000;
const NOW = Date.UTC(2026, 11, 13, 12);
const scope = `${INSTALLATION_ID}:stable`;
const row = (extra) => ({ scope, at: NOW - 1000, mode: 'apply', title: 'Update installed', phase: 'done', ...extra });

test('stored history keeps 14 days, known values and eight rows per installation', () => {
  const rows = [
    row({ at: NOW - 15 * DAY }),
    row({ at: NOW + 1000 }),
    row({ title: 'Updates skipped (development)' }),
    row({ mode: 'update' }),
    row({ phase: 'error' }),
    row({ version: 5, downloaded: -1, changed: 2.5, extra: 'x' }),
    ...Array.from({ length: 8 }, (_, i) => row({ at: NOW - (i + 2) * 1000 })),
    row({ scope: `${'b'.repeat(64)}:beta` }),
  ];
  const kept = cleanHistory(rows, NOW);
  assert.equal(kept.filter((r) => r.scope === scope).length, 8);
  assert.deepEqual(kept[0], { scope, at: NOW - 1000, mode: 'apply', title: 'Update installed', phase: 'done', version: 5 });
  assert.equal(kept.at(-1).scope, `${'b'.repeat(64)}:beta`);
  assert.ok(kept.every((r) => r.at > NOW - 14 * DAY && r.at <= NOW));
});

test('reading the store cleans it, removes an empty result and survives damage', () => {
  const storage = memoryStorage();
  storage.setItem(HISTORY_KEY, '{not json');
  assert.deepEqual(loadHistory(storage, NOW), { rows: [], ok: true });
  assert.equal(storage.getItem(HISTORY_KEY), null);
  storage.setItem(HISTORY_KEY, JSON.stringify([row({}), row({ at: NOW - 20 * DAY })]));
  assert.equal(loadHistory(storage, NOW).rows.length, 1);
  assert.equal(JSON.parse(storage.getItem(HISTORY_KEY)).length, 1);
  storage.setItem(HISTORY_KEY, 'x'.repeat(65537));
  assert.equal(loadHistory(storage, NOW).rows.length, 0);
  const broken = { getItem() { throw new Error('denied'); }, setItem() {}, removeItem() {} };
  assert.deepEqual(loadHistory(broken, NOW), { rows: [], ok: false });
});

test('completed titles and result texts', () => {
  const plain = { missing: false, local: false, bypassed: false, patchListOff: false, managedRelease: false, mode: 'check' };
  const titles = [
    [{}, { devSkipped: true }, 'Updates skipped (development)'],
    [{ missing: true }, {}, 'Game client missing'],
    [{ managedRelease: true }, { release: '2.0' }, 'Signed release ready'],
    [{ managedRelease: true, mode: 'repair' }, {}, 'Repair complete'],
    [{ local: true }, {}, 'Local client detected'],
    [{}, { changed: 2 }, 'Update installed'],
    [{}, { version: 9 }, 'Client up to date'],
    [{}, {}, 'Check complete'],
  ];
  for (const [v, r, title] of titles) assert.equal(completedTitle({ ...plain, ...v }, r), title);

  const texts = [
    [{}, { phase: 'paused', downloaded: 1500 }, '1.5 KB verified and saved this run. You can resume after restarting the launcher.'],
    [{}, { phase: 'cancelled' }, 'Verified pieces are saved on this PC. Check for updates to start again.'],
    [{}, { phase: 'error' }, 'The launcher did not report a reason.'],
    [{ missing: true }, { phase: 'available', version: 4, bytes: 2e6, files: 1, remove: 3 }, 'Patch 4 · 2.0 MB estimated download · 1 file to install · 3 files to remove'],
    [{}, { phase: 'done', changed: 2, removed: 1, downloaded: 3000 }, '3.0 KB downloaded · 2 files updated · 1 file removed'],
    [{}, { phase: 'done', release: '2.0', message: 'Checked.' }, 'The installed files match 2.0. Checked.'],
    [{}, { phase: 'done' }, 'The launcher reported no patch version for this channel.'],
    [{ bypassed: true }, { phase: 'done' }, 'This session uses the local client with patching disabled.'],
    [{ missing: true, patchListOff: true }, { phase: 'done' }, 'Open the game folder to locate the development client. Website patching is disabled for this installation.'],
  ];
  for (const [v, r, text] of texts) assert.equal(resultText({ ...plain, ...v }, r), text);
});

test('the action follows the last result', () => {
  const cases = [
    [{ phase: 'idle' }, 'check', 'Check for updates'],
    [{ phase: 'available' }, 'apply', 'Install update'],
    [{ phase: 'available', missing: true }, 'apply', 'Install game'],
    [{ phase: 'done', missing: true }, 'repair', 'Repair game files'],
    [{ phase: 'error', mode: 'repair' }, 'repair', 'Retry repair'],
    [{ phase: 'error', pendingUpdate: true }, 'apply', 'Retry update'],
    [{ phase: 'error', local: true, managedRelease: true }, 'check', 'Retry signed release'],
  ];
  for (const [v, mode, label] of cases) assert.deepEqual(actionOf(v), { mode, label }, JSON.stringify(v));
});

test('finished runs add history rows; development skips are never stored', async () => {
  const t = await signedIn();
  const stored = () => JSON.parse(t.storage.getItem(HISTORY_KEY) ?? '[]');
  assert.equal(stored().length, 1, 'the sign-in check was stored');
  assert.equal(stored()[0].title, 'Client up to date');
  t.page.ctx.operations.requestPatch('check');
  t.receive({ type: 'patch', phase: 'done', mode: 'check', devSkipped: true, version: 12 });
  assert.equal(stored().length, 1);
  const view = t.page.ctx.installation.view;
  assert.equal(view.history[0].title, 'Updates skipped (development)');
  assert.match(view.history[0].detail, /This session/);
});

test('transfer controls fit the phase and wait for the next phase', async () => {
  const t = await signedIn();
  const inst = t.page.ctx.installation;
  assert.equal(inst.pause(), false, 'nothing to pause while idle');
  t.page.ctx.operations.requestPatch('apply');
  t.receive({ type: 'patch', phase: 'download', done: 10, total: 100, index: 1, count: 2, file: 'a' });
  assert.equal(inst.resume(), false);
  assert.equal(inst.pause(), true);
  assert.equal(inst.view.pending, 'pause');
  t.receive({ type: 'patch', phase: 'paused', mode: 'apply', downloaded: 10 });
  assert.equal(inst.view.pending, null);
  assert.equal(inst.resume(), true);
  assert.deepEqual(t.sent.map((m) => m.cmd).filter((c) => c.startsWith('patch.')), ['patch.pause', 'patch.resume']);
});

test('a download-limit answer outside the five choices leaves the limit as it was', async () => {
  const t = await signedIn({ bandwidthKiB: 1024 });
  const inst = t.page.ctx.installation;
  assert.equal(inst.setLimit(4096), true);
  assert.equal(inst.setLimit(256), false, 'one change at a time');
  t.receive({ type: 'transfer.rate', ok: true, bandwidthKiB: 4096 });
  assert.equal(t.state.hello.bandwidthKiB, 4096);
  inst.setLimit(512);
  t.receive({ type: 'transfer.rate', ok: false, bandwidthKiB: 512 });
  assert.equal(t.state.hello.bandwidthKiB, 4096);
  assert.deepEqual(t.commands('patch.bandwidth'), [{ cmd: 'patch.bandwidth', kib: '4096' }, { cmd: 'patch.bandwidth', kib: '512' }]);
});

test('staff accounts ask for the rollback list once and read it', async () => {
  const t = makePage({ routes: { '/api/launcher/me': { ok: true, status: 200, data: { display_name: 'Ana', username: 'ana', role: 'staff' } } } });
  t.receive(baseHello());
  await flush();
  t.page.ctx.installation.refresh();
  t.page.ctx.installation.refresh();
  assert.deepEqual(t.commands('rollback.list'), [{ cmd: 'rollback.list' }]);
  t.receive({ type: 'rollback', list: '12\tCurrent\n11\tPrevious\n' });
  assert.deepEqual(t.page.ctx.installation.view.rollbackList, [{ number: '12', name: 'Current' }, { number: '11', name: 'Previous' }]);
});
