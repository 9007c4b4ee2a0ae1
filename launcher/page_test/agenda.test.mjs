import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseCalendar, parseCalendarTime, eventLink } from '../page/agenda.js';

const calendar = (...events) => ['BEGIN:VCALENDAR', 'VERSION:2.0', ...events.flat(), 'END:VCALENDAR', ''].join('\r\n');
const event = (fields) => ['BEGIN:VEVENT', ...fields, 'END:VEVENT'];

test('events are read with folding, escapes and all-day ends', () => {
  const parsed = parseCalendar(calendar(
    event(['UID:event-42@lumaris', 'SUMMARY:Harvest\\, festival', 'DTSTART;VALUE=DATE:20261203', 'DTEND;VALUE=DATE:20261205',
      'DESCRIPTION:Line one\\nLine two and a lo', ' ng fold', 'CATEGORIES:PvP', 'LOCATION:Orveth\\; square']),
    event(['UID:b', 'SUMMARY:Raid', 'DTSTART:20261201T180000Z', 'CATEGORIES:Dance']),
  ));
  assert.equal(parsed.dropped, 0);
  const [raid, harvest] = parsed.events;
  assert.deepEqual(raid, { uid: 'b', title: 'Raid', description: '', location: '', kind: 'Event', start: Date.UTC(2026, 11, 1, 18), end: Date.UTC(2026, 11, 1, 18), allDay: false, hasEnd: false });
  assert.equal(harvest.title, 'Harvest, festival');
  assert.equal(harvest.description, 'Line one\nLine two and a long fold');
  assert.equal(harvest.location, 'Orveth; square');
  assert.equal(harvest.kind, 'PvP');
  assert.equal(harvest.end - harvest.start, 2 * 86400000);
});

test('events with a time zone, a bad date or a mismatched end are dropped and counted', () => {
  const parsed = parseCalendar(calendar(
    event(['UID:tz', 'SUMMARY:Zoned', 'DTSTART;TZID=Europe/Berlin:20261201T180000']),
    event(['UID:feb', 'SUMMARY:No such day', 'DTSTART;VALUE=DATE:20260230']),
    event(['UID:mix', 'SUMMARY:Mixed', 'DTSTART;VALUE=DATE:20261201', 'DTEND:20261202T000000Z']),
    event(['UID:back', 'SUMMARY:Backwards', 'DTSTART:20261202T000000Z', 'DTEND:20261201T000000Z']),
    event(['SUMMARY:No uid', 'DTSTART:20261202T000000Z']),
    event(['UID:ok', 'SUMMARY:Kept', 'DTSTART:20261202T000000Z']),
    event(['UID:ok', 'SUMMARY:Replaced', 'DTSTART:20261203T000000Z']),
  ));
  assert.equal(parsed.dropped, 5);
  assert.deepEqual(parsed.events.map((e) => e.title), ['Replaced']);
});

test('malformed calendars are refused whole', () => {
  const many = Array.from({ length: 1001 }, (_, i) => event([`UID:${i}`, 'SUMMARY:x', 'DTSTART:20261202T000000Z']));
  const refused = [
    'BEGIN:VEVENT\r\nEND:VEVENT',
    calendar(['BEGIN:VEVENT', 'BEGIN:VEVENT', 'END:VEVENT', 'END:VEVENT']),
    calendar(['BEGIN:VEVENT', 'UID:x']),
    calendar(event(['UID:x', 'DTSTART:bad'])),
    calendar(...many),
  ];
  for (const text of refused) assert.equal(parseCalendar(text), null);
  assert.equal(parseCalendar(calendar(...many.slice(0, 1000))).events.length, 1000);
  assert.deepEqual(parseCalendar(calendar()), { events: [], dropped: 0 });
});

test('calendar times and event links', () => {
  assert.deepEqual(parseCalendarTime(';VALUE=DATE-TIME', '20261231T235959Z'), { ms: Date.UTC(2026, 11, 31, 23, 59, 59), allDay: false });
  assert.equal(parseCalendarTime('', '20261231T240000Z'), null);
  assert.equal(parseCalendarTime(';VALUE=DATE', '2026123'), null);
  assert.equal(eventLink('event-123456789012@lumaris'), '/events/123456789012');
  assert.equal(eventLink('event-1234567890123@lumaris'), '/events/1234567890123');
  assert.equal(eventLink('other@lumaris'), '/events');
});

test('an all-day event from the 3rd to the 5th is listed in any week holding the 3rd or the 4th', async () => {
  const { agendaWeek } = await import('../page/agenda.js');
  const { events } = parseCalendar(calendar(
    event(['UID:fest', 'SUMMARY:Festival', 'DTSTART;VALUE=DATE:20261203', 'DTEND;VALUE=DATE:20261205']),
    event(['UID:pvp', 'SUMMARY:Arena', 'DTSTART:20261230T200000Z', 'CATEGORIES:PvP']),
  ));
  const day = (d, h = 12) => Date.UTC(2026, 11, d, h);
  for (const now of [day(1), day(3), day(4)]) {
    const week = agendaWeek(events, { now, utc: true });
    const fest = week.shown.find((m) => m.event.uid === 'fest');
    assert.ok(fest, `listed on ${new Date(now).toISOString()}`);
    assert.equal(fest.first, Date.UTC(2026, 11, 3) / 86400000);
    assert.equal(fest.last, Date.UTC(2026, 11, 4) / 86400000);
  }
  assert.equal(agendaWeek(events, { now: day(5), utc: true }).shown.some((m) => m.event.uid === 'fest'), false);
  const pvp = agendaWeek(events, { now: day(5), utc: true, kind: 'PvP' });
  assert.deepEqual([pvp.shown.length, pvp.next], [0, 3]);
  assert.equal(agendaWeek(events, { now: day(5), utc: true, offset: 3, kind: 'PvP' }).shown.length, 1);
});
