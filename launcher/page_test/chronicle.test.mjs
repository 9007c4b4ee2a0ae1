import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chronicleDetail, chronicleRecords, cleanMarks } from '../page/journal.js';
import { signedIn } from './harness.mjs';

const feed = {
  news: [
    { title: ' Old news ', category: 'update', date: '2026-11-01', path: '/news/old-news' },
    { title: 'Pinned', category: 'event', pinned: true, date: '2026-10-01', path: '/news/Upper-Case' },
    { title: '   ', date: '2026-12-01' },
  ],
  notes: [{ title: 'Client 2.4', version: ' 2.4 ', body: 'Faster', date: '2026-12-02' }],
};

test('dispatch records: pinned first, newest next, links only for lower-case slugs', () => {
  const { records, groups } = chronicleRecords({ feed, stale: false, cached: null });
  assert.deepEqual(groups, { news: 'live', notes: 'live' });
  assert.deepEqual(records.map((r) => r.title), ['Pinned', 'Client 2.4', 'Old news']);
  const pinned = records[0];
  assert.equal(pinned.link, null);
  assert.equal(pinned.key, JSON.stringify(['news', ['', 'Pinned', '2026-10-01']]));
  assert.equal(pinned.category, 'Event');
  assert.equal(records[2].key, JSON.stringify(['news', '/news/old-news']));
  assert.equal(records[1].version, '2.4');
  assert.equal(records[1].link, '/patch-notes');
  const stale = chronicleRecords({ feed: { news: feed.news }, stale: true, cached: { news: [], notes: feed.notes } });
  assert.deepEqual(stale.groups, { news: 'last', notes: 'cache' });
});

test('the reader labels the body by kind and says where a copy that is not live came from', () => {
  const at = Date.UTC(2026, 11, 1, 9, 30);
  const cases = [
    [{ group: 'news', source: 'live' }, 'Article summary', ''],
    [{ group: 'notes', source: 'live' }, 'Patch excerpt', ''],
    [{ group: 'news', source: 'last' }, 'Article summary', 'Last received copy'],
    [{ group: 'notes', source: 'cache' }, 'Patch excerpt', `Saved on this PC · ${new Date(at).toLocaleString()}`],
  ];
  for (const [record, label, origin] of cases) {
    assert.deepEqual(chronicleDetail(record, at), { label, origin }, JSON.stringify(record));
  }
});

test('read marks keep the last 250 text keys', async () => {
  assert.deepEqual(cleanMarks(['a', 1, 'x'.repeat(4096), 'b']), ['a', 'b']);
  const t = await signedIn();
  t.site['/api/launcher/feed'] = { ok: true, status: 200, data: feed };
  await t.page.ctx.feed.load();
  const journal = t.page.ctx.journal;
  // The account's read marks are stored under a key hashed off the event loop's thread.
  await journal.setIdentity(t.state.hello.site, t.state.account);
  for (let i = 0; i < 250; i += 1) journal.toggleRead(`k${i}`);
  journal.toggleRead(journal.records[0].key);
  assert.equal(journal.marks.length, 250);
  assert.equal(journal.marks[0], 'k1', 'the 251st mark drops the oldest');
  const stored = [...t.storage.map.entries()].find(([k]) => k.startsWith('lumaris.chronicle.read.1.'));
  assert.match(stored[0], /^lumaris\.chronicle\.read\.1\.[0-9a-f]{64}$/);
  assert.equal(JSON.parse(stored[1]).length, 250);
});

test('identical feeds within an hour do not rewrite the cache', async () => {
  const t = await signedIn();
  t.site['/api/launcher/feed'] = { ok: true, status: 200, data: feed };
  await t.page.ctx.feed.load();
  const key = 'lumaris.chronicle.1.https://lumaris.test';
  const first = t.storage.getItem(key);
  t.clock.now += 60000;
  await t.page.ctx.feed.load();
  assert.equal(t.storage.getItem(key), first);
  t.clock.now += 3600000;
  await t.page.ctx.feed.load();
  assert.notEqual(t.storage.getItem(key), first);
});

test('battle countdown and faction split', async () => {
  const { countdown, factionSplit } = await import('../page/feed.js');
  assert.equal(countdown(26 * 3600000 + 1), 'Starts in 1d 2h');
  assert.equal(countdown(3 * 3600000 + 4 * 60000 + 1), 'Starts in 3h 5m');
  assert.equal(countdown(59 * 60000), 'Starts in 59m');
  assert.deepEqual(factionSplit(702, 582), { pct: 55, caption: '55% Revav · 45% Ozur' });
  assert.deepEqual(factionSplit(0, 0), { pct: null, caption: 'No characters counted in either faction' });
  assert.equal(factionSplit(-1, 3), null);
});
