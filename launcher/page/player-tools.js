// The drawer's community panel: recent public realm chat read through the proxied /api/chat.
import { $, setText, setShown, setDisabled, make, spaced } from './dom.js';
import { text } from './messages.js';

export const CHANNELS = { notice: 'Realm notices', local: 'Local', trade: 'Trade', yell: 'Yell', area: 'Area' };

// Keeps the public lines of a chat answer: of its last 140 entries, those of a known channel,
// not the reader's own, not addressed to someone, with text; newest first, at most 50.
export function cleanChat(data) {
  if (!data || typeof data !== 'object' || !Array.isArray(data.lines)) return null;
  const kept = [];
  for (const e of data.lines.slice(-140)) {
    if (!e || typeof e !== 'object' || !(e.channel in CHANNELS) || e.mine === true || (e.target !== undefined && e.target !== null && e.target !== '')) continue;
    if (typeof e.text !== 'string' || !e.text.trim()) continue;
    const time = typeof e.time === 'string' || typeof e.time === 'number' ? new Date(e.time).getTime() : NaN;
    kept.push({ channel: e.channel, name: String(e.name ?? '').trim().slice(0, 60), text: e.text.slice(0, 600), time: Number.isFinite(time) ? time : null });
  }
  kept.sort((a, b) => (a.time === null) - (b.time === null) || (b.time ?? 0) - (a.time ?? 0));
  return kept.slice(0, 50);
}

export function createCommunity(ctx) {
  let lines = null;
  let readAt = 0;
  let failed = false;
  let loading = null;
  let channel = 'all';
  let account = null;

  async function load() {
    if (loading) return;
    const mine = {};
    loading = mine;
    account = ctx.state.account;
    paint();
    let result = null;
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), 12000);
    mine.abort = () => controller.abort();
    try {
      const response = await (ctx.fetch || globalThis.fetch)('/api/chat', { cache: 'no-store', credentials: 'omit', signal: controller.signal });
      result = response.ok ? cleanChat(await response.json()) : null;
    } catch {
      result = null;
    } finally {
      clearTimeout(timer);
    }
    if (loading !== mine || ctx.state.account !== account) return;
    loading = null;
    if (result) { lines = result; readAt = ctx.now(); failed = false; } else failed = true;
    paint();
  }

  function paint() {
    const time = (t) => new Date(t).toLocaleString([], { dateStyle: 'medium', timeStyle: 'short' });
    let status;
    if (loading) status = text('publicChecking');
    else if (failed && readAt) status = text('publicStale', { time: time(readAt) });
    else if (!readAt) status = text('publicUnavailable');
    else status = text('publicChecked', { time: time(readAt) });
    setText('chat-status', status);
    setDisabled('chat-refresh', !!loading);
    const list = $('chat-list');
    if (!list) return;
    const shown = (lines || []).filter((l) => channel === 'all' || l.channel === channel);
    setShown('chat-empty', !!lines && shown.length === 0);
    setText('chat-empty', channel === 'all' ? 'No public messages in the latest report.' : 'No recent messages in this channel.');
    list.replaceChildren(...shown.map((l) => make('li', { dataset: { channel: l.channel } }, spaced([
      make('strong', { text: l.name || 'Realm notice' }), make('small', { text: CHANNELS[l.channel] }),
      l.time !== null ? make('time', { text: time(l.time) }) : '', make('p', { text: l.text }),
    ]))));
  }

  return {
    open() { if (!readAt || ctx.now() - readAt > 60000) load(); else paint(); },
    close() { loading?.abort?.(); loading = null; },
    load,
    setChannel(value) { channel = value in CHANNELS ? value : 'all'; paint(); },
  };
}
