// The published event calendar (/events.ics) and the World view's event agenda.
import { $, setText, setShown, setDisabled, make, spaced } from './dom.js';

const KINDS = ['Event', 'PvP', 'Maintenance', 'Patch', 'Guild Ranking Battle', 'Boss respawn'];
const DAY = 86400000;
export const CALENDAR_LIMIT = 1048576;

function unescapeText(value) {
  return value.slice(0, 4096).replace(/\\([nN,;\\])/g, (_, c) => (c === 'n' || c === 'N' ? '\n' : c)).trim();
}

// A DTSTART or DTEND value: {ms, allDay} or null when invalid (time zones are not read).
export function parseCalendarTime(params, value) {
  let allDay;
  if (params === ';VALUE=DATE') allDay = true;
  else if (params === '' || params === ';VALUE=DATE-TIME') allDay = false;
  else return null;
  const m = allDay ? /^(\d{4})(\d{2})(\d{2})$/.exec(value) : /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})Z$/.exec(value);
  if (!m) return null;
  const [y, mo, d, h = 0, mi = 0, s = 0] = m.slice(1).map(Number);
  const ms = Date.UTC(y, mo - 1, d, h, mi, s);
  const t = new Date(ms);
  if (t.getUTCFullYear() !== y || t.getUTCMonth() !== mo - 1 || t.getUTCDate() !== d || h > 23 || mi > 59 || s > 59) return null;
  return { ms, allDay };
}

// Parses an iCalendar text. Returns {events, dropped} or null when the whole calendar is refused.
export function parseCalendar(text) {
  if (typeof text !== 'string') return null;
  const lines = text.replace(/\r?\n[ \t]/g, '').split(/\r?\n/);
  while (lines.length && lines[lines.length - 1] === '') lines.pop();
  if (lines[0] !== 'BEGIN:VCALENDAR' || lines[lines.length - 1] !== 'END:VCALENDAR') return null;
  const byUid = new Map();
  let current = null;
  let count = 0;
  let dropped = 0;
  for (const line of lines.slice(1, -1)) {
    if (line === 'BEGIN:VEVENT') {
      if (current) return null;
      count += 1;
      if (count > 1000) return null;
      current = {};
      continue;
    }
    if (!current) continue;
    if (line === 'END:VEVENT') {
      const e = current;
      current = null;
      const start = e.start;
      const end = e.endGiven ? e.end : null;
      const ok = start && e.uid && e.title && (!e.endGiven || (end && end.allDay === start.allDay && end.ms >= start.ms));
      if (!ok) { dropped += 1; continue; }
      byUid.set(e.uid, {
        uid: e.uid, title: e.title, description: e.description || '', location: e.location || '',
        kind: KINDS.includes(e.kind) ? e.kind : 'Event', start: start.ms,
        end: end ? end.ms : start.allDay ? start.ms + DAY : start.ms, allDay: start.allDay, hasEnd: !!e.endGiven,
      });
      continue;
    }
    const m = /^([^;:]+)([^:]*):(.*)$/.exec(line);
    if (!m) continue;
    const [, name, params, value] = m;
    switch (name) {
      case 'DTSTART': current.start = parseCalendarTime(params, value); break;
      case 'DTEND': current.endGiven = true; current.end = parseCalendarTime(params, value); break;
      case 'UID': current.uid = unescapeText(value); break;
      case 'SUMMARY': current.title = unescapeText(value); break;
      case 'DESCRIPTION': current.description = unescapeText(value); break;
      case 'LOCATION': current.location = unescapeText(value); break;
      case 'CATEGORIES': current.kind = unescapeText(value); break;
      default: break;
    }
  }
  if (current) return null;
  const events = [...byUid.values()].sort((a, b) => a.start - b.start);
  if (count > 0 && events.length === 0) return null;
  return { events, dropped };
}

// The site page of an event: "/events/" + n for a uid "event-<n>@...", else the calendar page.
export function eventLink(uid) {
  const m = /^event-(\d{1,18})@/.exec(uid);
  return m ? `/events/${m[1]}` : '/events';
}

// Reads the calendar through the proxied route: text/calendar, at most 1 MiB.
export async function fetchCalendar(fetchImpl = globalThis.fetch) {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), 15000);
  try {
    const response = await fetchImpl('/events.ics', { headers: { Accept: 'text/calendar' }, cache: 'no-store', credentials: 'omit', signal: controller.signal });
    if (!response.ok) return null;
    if (!/^text\/calendar(\s*;|$)/i.test(response.headers.get('Content-Type') || '')) return null;
    if (Number(response.headers.get('Content-Length')) > CALENDAR_LIMIT) return null;
    const reader = response.body.getReader();
    const chunks = [];
    let size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > CALENDAR_LIMIT) { controller.abort(); return null; }
      chunks.push(value);
    }
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const c of chunks) { bytes.set(c, at); at += c.length; }
    return parseCalendar(new TextDecoder().decode(bytes));
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}

// A civil day number (days since 1970) of a moment, in UTC or in local time.
export function civilDay(ms, utc) {
  if (utc) return Math.floor(ms / DAY);
  const d = new Date(ms);
  return Math.floor(Date.UTC(d.getFullYear(), d.getMonth(), d.getDate()) / DAY);
}

// The events of one agenda week: the range starts at today's civil day + 7 × offset and ends
// after 7 days or at today + 60 days; an event is listed when its last day is not before the
// range's start and its first day is before the range's end. `next` is the offset of the week
// holding the next matching event within 60 days when the range is empty.
export function agendaWeek(events, { now, offset = 0, utc = false, kind = 'all' }) {
  const today = civilDay(now, utc);
  const from = today + 7 * offset;
  const to = Math.min(from + 7, today + 60);
  const matching = events.filter((e) => kind === 'all' || e.kind === kind).map((e) => ({
    event: e,
    first: e.allDay ? Math.floor(e.start / DAY) : civilDay(e.start, utc),
    last: e.allDay ? Math.floor(Math.max(e.start, e.end - 1) / DAY) : civilDay(Math.max(e.start, e.end - 1), utc),
  }));
  const shown = matching.filter((m) => m.last >= from && m.first < to);
  let next = null;
  if (!shown.length) {
    const later = matching.find((m) => m.first >= to && m.first < today + 60);
    if (later) next = Math.min(8, Math.floor((later.first - today) / 7));
  }
  return { from, to, shown, next };
}

export function createAgenda(ctx) {
  let calendar = null;
  let receivedAt = 0;
  let failed = false;
  let loading = false;
  let offset = 0;
  let loaded = false;
  let utc = false;
  let kind = 'all';
  let nextOffset = null;

  async function load() {
    if (loading) return;
    loading = true;
    paint();
    const result = await (ctx.fetchCalendar || fetchCalendar)();
    loading = false;
    if (result) { calendar = result; receivedAt = ctx.now(); failed = false; } else failed = true;
    paint();
  }

  function paint() {
    let status = loading ? 'Checking the calendar…' : failed ? 'Calendar refresh failed.' : '';
    if (receivedAt) status += `${status ? ' ' : ''}Last received ${new Date(receivedAt).toLocaleString()}.`;
    if (calendar?.dropped) status += ' Some entries could not be read.';
    setText('agenda-status', status);
    setDisabled('agenda-prev', offset === 0);
    setDisabled('agenda-today', offset === 0);
    setDisabled('agenda-next', offset === 8);
    const list = $('agenda-list');
    if (!list) return;
    if (!calendar) { list.replaceChildren(make('li', { text: loading ? 'Loading published events…' : 'Calendar unavailable.' })); return; }
    const week = agendaWeek(calendar.events, { now: ctx.now(), offset, utc, kind });
    const zone = utc ? 'UTC' : undefined;
    const dayText = (day, options) => new Date(day * DAY).toLocaleDateString([], { timeZone: 'UTC', ...options });
    setText('agenda-range', `${dayText(week.from, { month: 'short', day: 'numeric' })} – ${dayText(week.to - 1, { month: 'short', day: 'numeric' })}`);
    setShown('agenda-jump', week.next !== null);
    nextOffset = week.next;
    const shown = week.shown.map((m) => m.event);
    if (!shown.length) { list.replaceChildren(make('li', { text: 'No published events match these dates and filters.' })); return; }
    list.replaceChildren(...shown.map((e) => {
      const m = week.shown.find((x) => x.event === e);
      const when = e.allDay ? 'All day' : new Date(e.start).toLocaleTimeString([], { hour: 'numeric', minute: '2-digit', timeZone: zone, timeZoneName: 'short' });
      let through = '';
      if (e.allDay && m.last > m.first) through = `Through ${dayText(m.last, { weekday: 'short', month: 'short', day: 'numeric' })}`;
      else if (!e.allDay && e.hasEnd && e.end > e.start) {
        const endDay = civilDay(e.end, utc);
        const endTime = new Date(e.end).toLocaleTimeString([], { hour: 'numeric', minute: '2-digit', timeZone: zone });
        through = `Scheduled until ${endDay !== m.first ? `${dayText(endDay, { month: 'short', day: 'numeric' })} · ` : ''}${endTime}`;
      }
      const link = make('a', { href: eventLink(e.uid), text: eventLink(e.uid) === '/events' ? 'Website calendar' : 'Event page' });
      link.dataset.open = '';
      return make('li', {}, spaced([
        make('time', { text: `${dayText(m.first, { weekday: 'short', month: 'short', day: 'numeric' })} · ${when}` }),
        make('strong', { text: e.title }),
        make('span', { className: 'kicker', text: e.kind === 'Boss respawn' ? 'Estimated boss respawn' : e.kind }),
        through ? make('span', { text: through }) : '',
        e.location ? make('span', { text: `Location · ${e.location}` }) : '',
        e.description ? make('p', { text: e.description }) : '',
        link,
      ]));
    }));
  }

  return {
    open() { if (!loaded) { loaded = true; load(); } else paint(); },
    load,
    move(step) { offset = step === 0 ? 0 : Math.max(0, Math.min(8, offset + step)); paint(); },
    jump() { if (nextOffset !== null) { offset = nextOffset; paint(); } },
    setZone(isUtc) { utc = !!isUtc; paint(); },
    setKind(value) { kind = KINDS.includes(value) ? value : 'all'; paint(); },
  };
}
