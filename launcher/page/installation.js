// The Installation view: the current operation, transfer controls, the download limit, folder
// choices, rollback, the development switch and the operation history of the last 14 days.
import { formatSize, formatSpeed, formatDuration, fileCount, isSafeCount, releaseName, patchingLocal, modeName, clientName } from './format.js';
import { $, setText, setShown, setDisabled, setData, make } from './dom.js';

export const HISTORY_KEY = 'lumaris.installation.history.v1';
const DAY = 86400000;
const KEPT_TITLES = ['Game client missing', 'Signed release ready', 'Local client detected', 'Repair complete', 'Update installed', 'Client up to date', 'Check complete', 'Download cancelled'];
const MODES = ['check', 'apply', 'repair'];
const CHANNELS = ['stable', 'beta', 'internal'];
const LIMITS = [0, 256, 1024, 4096, 16384];

export const HEADLINES = {
  idle: 'Awaiting a client check', manifest: 'Reading the patch list', verify: 'Checking client files',
  download: 'Downloading game files', retry: 'Retrying the download', paused: 'Download paused',
  cancelled: 'Download cancelled', self: 'Downloading the launcher', install: 'Installing verified files',
  release: 'Installing the signed release', restart: 'Restarting the launcher', recovery: 'Recovering an interrupted update',
  rollback: 'Rolling back the update', available: 'Update available', error: 'Operation failed',
};

export function historyScope(hello, hasAccount) {
  if (!hasAccount || !hello) return null;
  if (typeof hello.installationId !== 'string' || !/^[0-9a-f]{64}$/.test(hello.installationId)) return null;
  if (!CHANNELS.includes(hello.channel)) return null;
  return `${hello.installationId}:${hello.channel}`;
}

// Cleans stored history rows: of the first 64, rows of this scope within the last 14 days with
// allowed values, at most 8 per scope, only the known fields.
export function cleanHistory(rows, now) {
  if (!Array.isArray(rows)) return [];
  const perScope = new Map();
  const kept = [];
  for (const row of rows.slice(0, 64)) {
    if (!row || typeof row !== 'object' || typeof row.scope !== 'string') continue;
    if (!/^[0-9a-f]{64}:(stable|beta|internal)$/.test(row.scope)) continue;
    if (!isSafeCount(row.at) || row.at <= now - 14 * DAY || row.at > now) continue;
    if (!MODES.includes(row.mode) || !KEPT_TITLES.includes(row.title) || !['done', 'cancelled'].includes(row.phase)) continue;
    const count = perScope.get(row.scope) || 0;
    if (count >= 8) continue;
    perScope.set(row.scope, count + 1);
    const clean = { scope: row.scope, at: row.at, mode: row.mode, title: row.title, phase: row.phase };
    for (const f of ['version', 'downloaded', 'changed', 'removed']) if (isSafeCount(row[f])) clean[f] = row[f];
    kept.push(clean);
  }
  return kept;
}

// Reads the stored history (a damaged or oversized text counts as empty) and writes back the
// cleaned form when it differs. Returns {rows, ok}.
export function loadHistory(storage, now) {
  try {
    const text = storage.getItem(HISTORY_KEY);
    let parsed = [];
    if (typeof text === 'string' && text.length <= 65536) {
      try { parsed = JSON.parse(text); } catch { parsed = []; }
    }
    const rows = cleanHistory(parsed, now);
    if (rows.length === 0) { if (text !== null) storage.removeItem(HISTORY_KEY); }
    else if (JSON.stringify(rows) !== text) storage.setItem(HISTORY_KEY, JSON.stringify(rows));
    return { rows, ok: true };
  } catch {
    return { rows: [], ok: false };
  }
}

export function storeHistoryRow(storage, row, now) {
  const { rows, ok } = loadHistory(storage, now);
  if (!ok) return false;
  try {
    const next = cleanHistory([row, ...rows], now);
    storage.setItem(HISTORY_KEY, JSON.stringify(next));
    return true;
  } catch {
    return false;
  }
}

function changed(r) {
  return !!(r && (r.changed || r.removed));
}

// The completed title of a done result.
export function completedTitle(v, r) {
  const repair = v.mode === 'repair';
  if (r.devSkipped) return 'Updates skipped (development)';
  if (v.missing) return 'Game client missing';
  if (v.managedRelease) return repair ? 'Repair complete' : 'Signed release ready';
  if (v.local) return 'Local client detected';
  if (changed(r)) return repair ? 'Repair complete' : 'Update installed';
  if (releaseName(r)) return repair ? 'Repair complete' : 'Client up to date';
  return 'Check complete';
}

// The result text of a finished phase. v: {missing, local, bypassed, patchListOff}.
export function resultText(v, r) {
  switch (r.phase) {
    case 'paused':
    case 'cancelled': {
      const saved = r.downloaded > 0 ? `${formatSize(r.downloaded)} verified and saved this run.` : 'Verified pieces are saved on this PC.';
      return saved + (r.phase === 'paused' ? ' You can resume after restarting the launcher.' : ' Check for updates to start again.');
    }
    case 'error':
      return r.message || 'The launcher did not report a reason.';
    case 'available': {
      const parts = [];
      const name = releaseName(r);
      if (name) parts.push(name);
      if (r.bytes > 0) parts.push(`${formatSize(r.bytes)} estimated download`);
      if (r.files > 0) parts.push(fileCount(r.files, v.missing ? 'to install' : 'to update'));
      if (r.remove > 0) parts.push(fileCount(r.remove, 'to remove'));
      return parts.join(' · ');
    }
    case 'done': {
      if (r.devSkipped) return 'Patch and Play use the installed game as it is (staff development setting).';
      if (v.bypassed) return v.missing ? 'This session skips patching. Open the game folder to locate the client.' : 'This session uses the local client with patching disabled.';
      if (v.missing) {
        return v.patchListOff ? 'Open the game folder to locate the development client. Website patching is disabled for this installation.'
          : 'Open the game folder to check its location, or run a repair to restore published client files.';
      }
      if (v.patchListOff) return 'This installation skips the website patch list and launcher self-updates.';
      let text;
      if (changed(r) || r.downloaded > 0) {
        const parts = [`${formatSize(r.downloaded || 0)} downloaded`];
        if (r.changed) parts.push(fileCount(r.changed, 'updated'));
        if (r.removed) parts.push(fileCount(r.removed, 'removed'));
        return parts.join(' · ');
      }
      const name = releaseName(r);
      text = name ? `The installed files match ${name}.` : 'The launcher reported no patch version for this channel.';
      if (r.message) text += ` ${r.message}`;
      return text;
    }
    default:
      return '';
  }
}

// The action of the view: its mode and label.
export function actionOf(v) {
  const phase = v.phase;
  let mode;
  if (phase === 'error') mode = v.local ? 'check' : v.mode === 'repair' ? 'repair' : (v.pendingUpdate || v.mode === 'apply') ? 'apply' : 'check';
  else if (phase === 'available') mode = 'apply';
  else if (phase === 'done' && v.missing) mode = 'repair';
  else mode = 'check';
  let label;
  if (phase === 'error') {
    if (v.local && v.managedRelease) label = 'Retry signed release';
    else label = { apply: 'Retry update', check: 'Retry check', repair: 'Retry repair' }[mode];
  } else if (mode === 'apply') label = v.missing ? 'Install game' : 'Install update';
  else if (mode === 'check') label = 'Check for updates';
  else label = 'Repair game files';
  return { mode, label };
}

export function createInstallation(ctx) {
  const { state } = ctx;
  const v = {
    phase: 'idle', mode: 'check', result: null, lastMessage: null, recovery: '', managedRelease: false,
    pending: null, rate: null, rateSamples: null, rateTimer: null, lastChecked: '', setupChannel: null,
    devSkipped: false, notes: null, history: [], storedOk: true, scope: null, day: null,
    rollbackList: [], rollbackError: '', rollbackAsked: false, limitPending: false,
  };

  function flags() {
    const hello = state.hello || {};
    return {
      missing: hello.client === 'missing',
      local: patchingLocal(hello),
      bypassed: hello.patchBypassed === true,
      patchListOff: hello.patchListEnabled === false,
    };
  }

  function begin(mode) {
    v.mode = mode;
    v.rate = null; v.rateSamples = null;
    v.recovery = '';
    v.managedRelease = false;
    if (mode === 'check') v.result = null;
    v.phase = 'manifest';
    paint();
  }

  function sampleRate(msg) {
    const now = ctx.now();
    if (!['download', 'self'].includes(msg.phase)) { v.rate = null; v.rateSamples = null; return; }
    const s = v.rateSamples;
    if (!s || s.phase !== msg.phase || s.total !== msg.total || msg.done < s.lastDone) {
      v.rateSamples = { phase: msg.phase, total: msg.total, firstAt: now, firstDone: msg.done, lastAt: now, lastDone: msg.done, average: 0 };
      v.rate = null;
    } else if (now - s.lastAt >= 700) {
      v.rate = ((msg.done - s.lastDone) * 1000) / (now - s.lastAt);
      if (now - s.firstAt >= 3000) s.average = ((msg.done - s.firstDone) * 1000) / (now - s.firstAt);
      s.lastAt = now; s.lastDone = msg.done;
    }
    clearTimeout(v.rateTimer);
    v.rateTimer = setTimeout(() => { v.rate = null; v.rateSamples = null; paint(); }, 6000);
    v.rateTimer?.unref?.(); // outside a browser (tests) the timer must not hold the process
  }

  function receive(msg) {
    if (!state.account) return;
    if (!(msg.phase in HEADLINES) && msg.phase !== 'done') return;
    const f = flags();
    if (msg.phase !== 'download' && msg.phase !== 'retry') v.pending = null;
    if (msg.phase === 'release') v.managedRelease = true;
    if (msg.phase === 'recovery') v.recovery = 'Interrupted update recovery';
    if (msg.phase === 'rollback') v.recovery = 'Rollback attempted';
    if (msg.setupUpgradeAvailable === true) v.setupChannel = state.hello?.channel;
    else if (msg.setupUpgradeAvailable === false && ['done', 'available'].includes(msg.phase) && msg.version > 0) v.setupChannel = null;
    if (msg.phase === 'paused' && MODES.includes(msg.mode)) v.mode = msg.mode;
    const finished = ['done', 'available', 'error', 'paused', 'cancelled'].includes(msg.phase);
    if (finished) v.devSkipped = msg.phase === 'done' && msg.devSkipped === true;
    if (msg.phase === 'available' || msg.phase === 'done') { v.result = msg; v.notes = msg; }
    if (msg.phase === 'done') v.lastChecked = releaseName(msg);
    const previous = v.phase;
    v.phase = msg.phase;
    if (finished) {
      v.lastMessage = msg;
      if (msg.phase !== previous) addHistory(msg, f);
    }
    sampleRate(msg);
    paint();
  }

  function title(phase, r) {
    const f = flags();
    if (phase === 'done') return completedTitle({ ...f, mode: v.mode, managedRelease: v.managedRelease }, r || {});
    if (phase === 'manifest' && f.local) return 'Preparing local client';
    if (phase === 'available' && f.missing) return 'Game ready to install';
    return HEADLINES[phase] || HEADLINES.idle;
  }

  function detail(phase, msg) {
    const f = flags();
    switch (phase) {
      case 'idle': return 'Check this installation against the selected release channel.';
      case 'manifest': return f.local ? 'Preparing the local client.' : 'Looking for the current release on this channel.';
      case 'verify': return v.mode === 'repair' ? 'Reading game files to find damaged or missing pieces.' : 'Comparing the installation with the published file list.';
      case 'download': return msg && msg.index >= 1 && msg.count >= msg.index ? `File ${msg.index} of ${msg.count}` : '';
      case 'retry': return 'The launcher will reconnect and retry the unfinished piece.';
      case 'self': return 'Fetching the new launcher image.';
      case 'install': return 'Putting the verified game files in place.';
      case 'release': return 'The release service is verifying and installing the signed package.';
      case 'restart': return 'The launcher will reopen to finish its update.';
      case 'recovery': return 'Restoring the previous files before checking the release.';
      case 'rollback': return 'Restoring the previous files after the install was interrupted.';
      default: return msg ? resultText(f, msg) : '';
    }
  }

  function addHistory(msg, f) {
    const rowTitle = msg.phase === 'done' ? title('done', msg) : title(msg.phase, msg);
    const row = { scope: v.scope, at: ctx.now(), mode: v.mode, title: rowTitle, phase: msg.phase };
    for (const k of ['version', 'downloaded', 'changed', 'removed']) if (isSafeCount(msg[k])) row[k] = msg[k];
    let stored = false;
    if ((msg.phase === 'done' || msg.phase === 'cancelled') && v.scope && v.storedOk && KEPT_TITLES.includes(rowTitle)) {
      stored = storeHistoryRow(ctx.storage, row, ctx.now());
      if (!stored) v.storedOk = false;
    }
    const parts = [state.hello?.channel ? `${state.hello.channel} channel` : '', v.recovery, resultText(f, msg)];
    if (!stored && v.storedOk) parts.push('This session');
    v.history.unshift({ ...row, detail: parts.filter(Boolean).join(' · ') });
    v.history = v.history.slice(0, 8);
  }

  function syncScope() {
    const scope = historyScope(state.hello, !!state.account);
    const day = Math.floor(ctx.now() / DAY);
    if (scope === v.scope && day === v.day) return;
    v.scope = scope; v.day = day; v.history = [];
    if (!scope) return;
    const { rows, ok } = loadHistory(ctx.storage, ctx.now());
    v.storedOk = ok;
    v.history = rows.filter((r) => r.scope === scope).map((r) => {
      const parts = [state.hello.channel ? `${state.hello.channel} channel` : ''];
      if (r.version) parts.push(`Patch ${r.version}`);
      if (r.downloaded) parts.push(`${formatSize(r.downloaded)} downloaded`);
      if (r.changed) parts.push(fileCount(r.changed, 'updated'));
      if (r.removed) parts.push(fileCount(r.removed, 'removed'));
      return { ...r, detail: parts.filter(Boolean).join(' · ') };
    });
  }

  function progressOf(msg) {
    if (!msg || !['download', 'self', 'release', 'verify'].includes(v.phase)) return null;
    if (!(msg.total > 0) || !(msg.done >= 0) || msg.done > msg.total) return null;
    const pct = Math.floor((msg.done / msg.total) * 100);
    let count;
    if (v.phase === 'verify') count = msg.index >= 1 && msg.count >= msg.index ? `File ${msg.index} of ${msg.count}` : `${msg.done} of ${msg.total} files`;
    else count = `${formatSize(msg.done)} of ${formatSize(msg.total)}`;
    return { pct, count, fill: msg.done / msg.total };
  }

  function locked() {
    return !state.account || state.starting || state.playing || !['idle', 'done', 'available', 'error', 'paused', 'cancelled'].includes(v.phase);
  }

  function controlsAvailable() {
    return !!state.account && state.hello?.transferControls === true && !patchingLocal(state.hello);
  }

  function isStaff() {
    return state.account?.staff === true || state.account?.role === 'staff' || state.account?.is_staff === true;
  }

  let lastProgressMsg = null;
  function paint() {
    syncScope();
    const f = flags();
    const hello = state.hello || {};
    const r = v.phase === 'done' || v.phase === 'available' ? v.result : v.lastMessage;
    setText('inst-channel', hello.channel ? `${hello.channel} channel` : 'Channel unavailable');
    let label = v.phase === 'idle' ? 'Client status' : modeName(v.mode);
    if (v.phase === 'available' && f.missing) label = 'First installation';
    setText('inst-label', label);
    setText('inst-headline', title(v.phase, r));
    const finished = ['done', 'available', 'error', 'paused', 'cancelled'].includes(v.phase);
    setText('inst-detail', detail(v.phase, finished ? v.lastMessage : lastProgressMsg));
    const progress = progressOf(lastProgressMsg);
    setShown('inst-progress', !!progress);
    if (progress) {
      setText('inst-percent', `${progress.pct}%`);
      setText('inst-count', progress.count);
      const fill = $('inst-fill');
      if (fill) fill.style.transform = `scaleX(${progress.fill})`;
    }
    const file = ['verify', 'download', 'retry'].includes(v.phase) ? lastProgressMsg?.file || '' : '';
    setText('inst-file', file);
    setShown('inst-file', !!file);
    const rateText = rateLine(progress);
    setText('inst-rate', rateText);
    setShown('inst-rate', !!rateText);

    const isLocked = locked();
    const controls = controlsAvailable();
    const pauseOffered = controls && ['download', 'retry'].includes(v.phase);
    const paused = v.phase === 'paused';
    const busyControl = state.playing || state.starting || !!v.pending;
    setShown('inst-pause', pauseOffered);
    setShown('inst-resume', controls && paused);
    setShown('inst-cancel', pauseOffered || (controls && paused));
    for (const id of ['inst-pause', 'inst-resume', 'inst-cancel']) setDisabled(id, busyControl);
    const action = actionOf({ phase: v.phase, mode: v.mode, local: f.local, missing: f.missing, pendingUpdate: !!state.pendingUpdate, managedRelease: v.managedRelease });
    v.action = action;
    setText('inst-action', action.label);
    const hideAction = paused || pauseOffered || f.bypassed || (f.local && v.phase !== 'error');
    setShown('inst-action', !hideAction);
    setDisabled('inst-action', isLocked);
    const firstInstall = v.phase === 'available' && f.missing;
    setShown('inst-repair', !(f.local || paused || pauseOffered || action.mode === 'repair' || firstInstall));
    setDisabled('inst-repair', isLocked || f.local);
    let lock = '';
    if (v.pending === 'pause') lock = 'Pause requested…';
    else if (v.pending === 'cancel') lock = 'Cancellation requested…';
    else if (state.playing) lock = 'Close the running game to change installation files.';
    else if (state.starting) lock = 'The game is starting.';
    setText('inst-lock', lock);
    setShown('inst-lock', !!lock);

    setText('inst-client', clientName(hello.client));
    setText('inst-checked', v.lastChecked || '—');
    setText('inst-launcher', hello.version ? `v${hello.version}` : '—');
    setText('inst-folder', hello.gameDir || '—');
    const freeKnown = f.missing && Number.isFinite(hello.diskFree);
    setShown('inst-free-row', freeKnown);
    if (freeKnown) setText('inst-free', formatSize(hello.diskFree));
    setDisabled('inst-open-folder', !state.account || !hello.gameDir);
    setShown('inst-locate', hello.canLocateGame === true);
    setDisabled('inst-locate', isLocked || paused);
    setShown('inst-choose', hello.canChooseInstall === true);
    setText('inst-choose', f.missing ? 'Choose install folder…' : 'Change game folder…');
    setDisabled('inst-choose', isLocked || paused);

    // Download limit.
    setShown('inst-limit-block', controls);
    const limit = $('inst-limit');
    if (limit) {
      const value = String(Number.isFinite(hello.bandwidthKiB) ? hello.bandwidthKiB : 0);
      if (limit.value !== value) limit.value = value;
      limit.disabled = v.limitPending;
    }

    paintRollback(isLocked || paused);
    const staff = isStaff();
    setShown('inst-devskip-block', staff);
    const devskip = $('inst-devskip');
    if (devskip) { devskip.checked = hello.devSkipUpdates === true; devskip.disabled = isLocked || paused; }
    const downloadInfo = !!state.account && f.missing;
    setShown('inst-download-info', downloadInfo);
    const setupNotice = !!state.account && v.setupChannel !== null && v.setupChannel === hello.channel;
    setShown('inst-setup-notice', setupNotice);
    setShown('inst-support', downloadInfo || setupNotice);
    setShown('inst-manage-apps', !!state.account && hello.slotInstall === true);

    const notes = v.notes?.notes;
    setShown('inst-notes-block', !!notes);
    setText('inst-notes-title', `Release notes · ${releaseName(v.notes)}`);
    setText('inst-notes', notes || '');

    let tone = 'neutral';
    if (v.phase === 'error') tone = 'error';
    else if (['available', 'paused', 'retry'].includes(v.phase) || f.missing) tone = 'attention';
    else if (v.phase === 'done' && !f.local && releaseName(v.result)) tone = 'ready';
    setData('view-installation', 'tone', tone);
    paintHistory();
  }

  function rateLine(progress) {
    if (!(v.rate > 0)) return '';
    if (progress && progress.fill >= 1) return '';
    let line = formatSpeed(v.rate);
    const avg = v.rateSamples?.average;
    if (avg > 0) line += ` · ${formatSpeed(avg)} average`;
    if (progress && lastProgressMsg) {
      const per = avg > 0 ? avg : v.rate;
      line += ` · About ${formatDuration((lastProgressMsg.total - lastProgressMsg.done) / per)} remaining`;
    }
    return line;
  }

  function paintRollback(disabled) {
    const hello = state.hello || {};
    const staff = isStaff() && hello.canRollback === true;
    if (staff && !v.rollbackAsked) { v.rollbackAsked = true; ctx.send('rollback.list', {}); }
    const held = hello.rollbackPatch > 0;
    setShown('inst-rollback', held || staff);
    let note = '';
    const others = v.rollbackList.filter((p) => p.number !== String(hello.rollbackPatch));
    if (held) note = `This PC is held on patch ${hello.rollbackPatch}. It stays there until you return to the latest patch.`;
    else if (v.rollbackError) note = v.rollbackError;
    else if (staff && others.length === 0) note = 'No earlier patch is kept on this channel yet.';
    setText('inst-rollback-note', note);
    setShown('inst-rollback-choose', staff && others.length > 0);
    const select = $('inst-rollback-select');
    if (select && select.dataset.list !== JSON.stringify(others)) {
      select.dataset.list = JSON.stringify(others);
      select.replaceChildren(...others.map((p) => make('option', { value: p.number, text: `Patch ${p.number} · ${p.name}` })));
    }
    setDisabled('inst-rollback-apply', disabled);
    setShown('inst-rollback-clear', held);
    setDisabled('inst-rollback-clear', disabled);
  }

  function paintHistory() {
    setText('inst-history-scope', v.scope && v.storedOk ? 'On this PC · Last 14 days' : 'This session');
    const list = $('inst-history');
    if (!list) return;
    setShown('inst-history-empty', v.history.length === 0);
    const key = JSON.stringify(v.history);
    if (list.dataset.key === key) return;
    list.dataset.key = key;
    const today = new Date(ctx.now()).toDateString();
    list.replaceChildren(...v.history.slice(0, 8).map((row) => {
      const at = new Date(row.at);
      const when = at.toDateString() === today
        ? at.toLocaleTimeString([], { hour: 'numeric', minute: '2-digit' })
        : at.toLocaleDateString([], { month: 'short', day: 'numeric' });
      return make('li', {}, [
        make('time', { text: when, dataset: { tip: at.toLocaleString() } }),
        make('strong', { text: `${modeName(row.mode)} · ${row.title}` }),
        make('span', { text: row.detail || '' }),
      ]);
    }));
  }

  // Pause, resume and cancel are sent only when they fit the phase.
  function control(kind) {
    if (!controlsAvailable() || state.starting || state.playing) return false;
    const transfer = ['download', 'retry'].includes(v.phase);
    if (kind === 'resume' && v.phase !== 'paused') return false;
    if (kind === 'pause' && !transfer) return false;
    if (kind === 'cancel' && !transfer && v.phase !== 'paused') return false;
    if (transfer) v.pending = kind === 'resume' ? null : kind;
    ctx.send(`patch.${kind}`, {});
    paint();
    return true;
  }

  function setLimit(value) {
    if (v.limitPending) return false;
    v.limitPending = true;
    ctx.send('patch.bandwidth', { kib: String(value) });
    paint();
    return true;
  }

  function rateResult(msg) {
    v.limitPending = false;
    if (LIMITS.includes(msg.bandwidthKiB) && state.hello) state.hello.bandwidthKiB = msg.bandwidthKiB;
    if (msg.ok === false) ctx.toast('Download limit could not be saved', 'Check write access to launcher settings.', 'bad');
    paint();
  }

  function rollbackResult(msg) {
    if (typeof msg.list === 'string') {
      v.rollbackList = msg.list.split('\n').map((line) => line.split('\t')).filter((p) => p.length >= 2 && /^\d+$/.test(p[0])).map(([number, name]) => ({ number, name }));
      v.rollbackError = '';
    }
    if (typeof msg.error === 'string') v.rollbackError = msg.error;
    paint();
  }

  function runAction() {
    if (locked()) return;
    ctx.operations.requestPatch(v.action?.mode || 'check');
  }

  function setDevSkip(on) {
    if (!state.hello) return;
    state.hello.devSkipUpdates = on;
    ctx.send('devskip.set', { enabled: on ? 'true' : 'false' });
    ctx.operations.requestPatch('check');
  }

  function reset() {
    Object.assign(v, { phase: 'idle', mode: 'check', result: null, notes: null, pending: null, setupChannel: null, history: [], lastMessage: null, scope: null, day: null, rate: null, rateSamples: null, limitPending: false });
    lastProgressMsg = null;
    paint();
  }

  const api = {
    begin,
    receive(msg) {
      if (['download', 'self', 'release', 'verify', 'retry'].includes(msg.phase)) lastProgressMsg = msg;
      else if (msg.phase !== 'done') lastProgressMsg = null;
      receive(msg);
    },
    refresh: paint, reset, resume: () => control('resume'), pause: () => control('pause'), cancel: () => control('cancel'),
    rateResult, rollbackResult, setLimit, runAction, setDevSkip,
    repair: () => { if (!locked()) ctx.operations.requestPatch('repair'); },
    get view() { return v; },
  };
  return api;
}
