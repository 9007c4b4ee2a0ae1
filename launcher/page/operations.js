// The play bar, the Play button and the update center: the page's side of installation
// checks, patch runs and game starts. The native side owns every operation; the page asks
// with commands and draws what the patch and play messages report.
import { formatSize, formatSpeed, formatDuration, releaseName, patchingLocal, clientName } from './format.js';
import { setText, setShown, setDisabled, setData, $ } from './dom.js';

const FINISHED = ['done', 'error', 'available', 'idle', 'paused', 'cancelled'];
const REQUESTABLE = ['idle', 'done', 'available', 'error', 'cancelled'];

export function isActivePhase(phase) {
  return !FINISHED.includes(phase);
}

function fillOf(done, total) {
  if (!(total > 0) || !(done >= 0)) return 0;
  return Math.min(100, Math.max(0, Math.round((done / total) * 1000) / 10));
}

function bytesMove(msg) {
  return msg.total > 0 && msg.done >= 0 && msg.done <= msg.total;
}

function resultLabel(result) {
  if (typeof result.release === 'string' && result.release) return `v${result.release}`;
  return `patch ${result.version}`;
}

function availableParts(result) {
  const parts = [];
  if (result.files) parts.push(`${formatSize(result.bytes)} to download · ${result.files} ${result.files === 1 ? 'file' : 'files'} changed`);
  if (result.remove) parts.push(`${result.remove} to remove`);
  return parts.join(' · ');
}

function changedSomething(r) {
  return !!(r.downloaded || r.changed || r.removed);
}

// The bar's transfer-rate sample: the first message starts it; after more than 700 ms the rate
// over the span is blended into the estimate.
export function sampleSpeed(speed, done, now) {
  if (!speed) return { at: now, done, rate: 0 };
  const span = now - speed.at;
  if (span <= 700) return speed;
  const rate = Math.max(0, ((done - speed.done) * 1000) / span);
  return { at: now, done, rate: speed.rate > 0 ? speed.rate * 0.6 + rate * 0.4 : rate };
}

function transferDetail(msg, speed) {
  let detail = `${formatSize(msg.done)} of ${formatSize(msg.total)}`;
  if (speed && speed.rate > 0) {
    detail += ` · ${formatSpeed(speed.rate)}`;
    detail += ` · ${formatDuration((msg.total - msg.done) / speed.rate)} left`;
  }
  return detail;
}

// The bar (meter, fill, title, detail) for one patch message. `state` gives the mode, the client
// kind and the transfer sample; the sample is the one after this message.
export function patchBar(state, msg) {
  const missing = state.hello?.client === 'missing';
  const phase = msg.phase;
  switch (phase) {
    case 'manifest':
      return { meter: 'verify', fill: 0, title: state.patchMode === 'repair' ? 'Repairing game files' : 'Checking for updates', detail: 'Reading the patch list' };
    case 'recovery':
      return { meter: 'verify', fill: 0, title: 'Recovering interrupted update', detail: 'Restoring the previous files' };
    case 'rollback':
      return { meter: 'verify', fill: 0, title: 'Rolling back the update', detail: 'Restoring the previous files' };
    case 'self':
      return { meter: 'download', fill: fillOf(msg.done, msg.total), title: 'Updating the launcher', detail: `${formatSize(msg.done)} of ${formatSize(msg.total)}` };
    case 'restart':
      return { meter: null, fill: 100, title: 'Launcher update verified', detail: 'Restarting to apply the update…' };
    case 'release': {
      const moving = bytesMove(msg);
      if (moving && msg.step === 'download') {
        return { meter: 'download', fill: fillOf(msg.done, msg.total), title: `Downloading the signed release · ${Math.floor(fillOf(msg.done, msg.total))}%`, detail: transferDetail(msg, state.speed) };
      }
      return { meter: 'verify', fill: moving ? fillOf(msg.done, msg.total) : 0, title: 'Installing the signed release…', detail: moving ? `${formatSize(msg.done)} of ${formatSize(msg.total)}` : 'Verifying every object before it becomes active' };
    }
    case 'verify':
      return { meter: 'verify', fill: fillOf(msg.done, msg.total), title: `Verifying files · ${msg.index}/${msg.count}`, detail: msg.file || '' };
    case 'download': {
      let detail = `${formatSize(msg.done)} of ${formatSize(msg.total)}`;
      if (state.speed && state.speed.rate > 0) {
        detail += ` · ${formatSpeed(state.speed.rate)} · ${formatDuration((msg.total - msg.done) / state.speed.rate)} left`;
      }
      if (msg.file) detail += ` · ${msg.file}`;
      return { meter: 'download', fill: fillOf(msg.done, msg.total), title: `Downloading update · ${Math.floor(fillOf(msg.done, msg.total))}%`, detail };
    }
    case 'retry':
      return { meter: 'download', fill: fillOf(msg.done, msg.total), title: 'Retrying download', detail: msg.file || '' };
    case 'paused':
    case 'cancelled':
      return { meter: 'idle', fill: 0, title: phase === 'paused' ? 'Download paused' : 'Download cancelled', detail: 'Verified pieces are kept on this PC.' };
    case 'install':
      return { meter: 'verify', fill: 0, title: 'Installing the update…', detail: 'Putting the verified files in place' };
    case 'available':
      return { meter: 'idle', fill: 0, title: `${missing ? 'Ready to install' : 'Update available'} · ${resultLabel(msg)}`, detail: availableParts(msg) };
    case 'done': {
      const local = patchingLocal(state.hello);
      let title = 'Ready';
      let detail;
      if (missing) {
        title = 'Client missing';
        detail = 'Check the game folder in Forge.';
      } else if (changedSomething(msg)) {
        title = 'Up to date';
        detail = `Downloaded ${formatSize(msg.downloaded)} across ${msg.changed} ${msg.changed === 1 ? 'file' : 'files'}`;
        if (msg.removed) detail += `, ${msg.removed} removed`;
      } else if (local) detail = 'Local package · website patching off';
      else if (msg.pending) detail = 'Update downloading in the background · it installs after you play';
      else if (msg.version || msg.release) detail = 'Client files checked';
      else detail = 'No patch version reported';
      return { meter: missing ? 'missing' : 'done', fill: 100, title, detail };
    }
    case 'error':
      return { meter: 'error', fill: 100, title: 'Update failed', detail: msg.message || 'Something went wrong.' };
    default:
      return null;
  }
}

// The Play button for the current state: the first matching row wins.
export function playButton(state) {
  const phase = state.patchPhase;
  const missing = state.hello?.client === 'missing';
  const inGame = state.playing && !state.account?.multi_client && !state.multiClient;
  const active = isActivePhase(phase);
  let b;
  if (state.starting) b = { label: 'Starting', sub: 'Preparing your session', enabled: false, kind: 'starting' };
  else if (inGame) b = { label: 'In game', sub: state.updateReady ? 'Update ready · restart when convenient' : 'Client running', enabled: false, kind: 'running' };
  else if (active) b = { label: phase === 'download' ? 'Updating' : 'Preparing', sub: 'Client busy', enabled: false, kind: 'busy' };
  else if (phase === 'paused') b = { label: 'Resume', sub: 'Paused download', enabled: !state.playing, kind: 'action' };
  else if (phase === 'cancelled') b = { label: 'Check for updates', sub: 'Download cancelled', enabled: !state.playing, kind: 'action' };
  else if (state.update && state.playing) b = { label: 'Update waiting', sub: 'Close the running game', enabled: false, kind: 'action' };
  else if (state.update) b = { label: phase === 'error' ? 'Retry update' : missing ? 'Install' : 'Update', sub: 'Download & install', enabled: true, kind: 'action' };
  else if (phase === 'error') b = { label: 'Retry check', sub: 'Client verification', enabled: !state.playing, kind: 'action' };
  else if (missing) b = { label: 'No client', sub: 'Check game folder', enabled: false, kind: 'blocked' };
  else if (state.patched && (state.realm === 'offline' || state.realm === 'partial')) {
    b = { label: 'Play', sub: state.realm === 'offline' ? 'Realm offline · waiting for it' : 'Realm partly down · waiting for it', enabled: false, kind: 'ready' };
  } else if (state.patched) {
    const slots = state.hello?.client === 'unreal' || state.hello?.client === 'remastered';
    let sub = 'Character selection';
    if (state.hello?.client === 'classic') sub = 'Classic game sign-in';
    else if (slots && state.chosen && state.hero) sub = `As ${state.hero.name}`;
    b = { label: 'Play', sub, enabled: true, kind: 'ready' };
  } else b = { label: 'Play', sub: 'Checking files', enabled: false, kind: 'blocked' };
  if (!state.account) b.enabled = false;
  return b;
}

// The Realm home's next step for the current state.
export function nextStep(state) {
  const phase = state.patchPhase;
  if (phase === 'error' || (state.hello?.client === 'missing' && !state.update)) return { view: 'installation', label: 'Review recovery options' };
  if (isActivePhase(phase) || phase === 'paused' || phase === 'cancelled' || state.update) return { view: 'installation', label: 'View installation' };
  if (state.realm === 'offline' || state.realm === 'partial') return { view: 'world', label: 'Review realm status' };
  return { view: 'heroes', label: 'Open Hero Hall' };
}

export function createOperations(ctx) {
  const { state } = ctx;
  let lastPhase = null;
  let patchToast = null;
  let center = { open: false };

  function setBar(bar) {
    if (!bar) return;
    if (bar.meter) setData('bar-meter', 'state', bar.meter);
    const fill = $('bar-fill');
    if (fill) fill.style.transform = `scaleX(${bar.fill / 100})`;
    state.barFill = bar.fill;
    setText('bar-title', bar.title);
    setText('bar-detail', bar.detail || '\u00a0');
    state.bar = bar;
  }

  function notifyPatch(title, detail, kind, category) {
    if (patchToast) { ctx.dismissToast(patchToast); patchToast = null; }
    if (!state.account) return;
    if (!ctx.preferences.allowNotice(category, kind)) return;
    if (center.open || state.currentView === 'installation') {
      ctx.notice(title, detail, kind, 'installation', category);
      return;
    }
    patchToast = ctx.toast(title, detail, kind, 'installation', category);
  }

  function requestPatch(mode) {
    if (!state.account || state.starting || state.playing) return false;
    if (!REQUESTABLE.includes(state.patchPhase)) return false;
    if (mode !== 'check' && patchingLocal(state.hello)) return false;
    ctx.installation.begin(mode);
    state.patchMode = mode;
    state.patchPhase = 'manifest';
    state.patched = false;
    state.update = null;
    state.speed = null;
    if (mode === 'check') { state.pendingUpdate = null; state.releaseNotes = ''; }
    setText('bar-version', '');
    setBar({ meter: 'verify', fill: 0, title: { repair: 'Repairing game files', apply: 'Preparing update', check: 'Checking game files' }[mode], detail: '' });
    syncPlay();
    ctx.send('patch', { mode });
    return true;
  }

  function firstLine(notes) {
    return typeof notes === 'string' ? notes.split(/\r?\n/).map((l) => l.trim()).find((l) => l) || '' : '';
  }

  function onPatch(msg) {
    if (state.account) {
      ctx.installation.receive(msg);
      ctx.library?.receivePatch(msg);
    }
    if (msg.phase !== lastPhase && patchToast) { ctx.dismissToast(patchToast); patchToast = null; }
    lastPhase = msg.phase;
    if (Number.isInteger(msg.rollback) && state.hello) state.hello.rollbackPatch = msg.rollback;
    if (typeof msg.client === 'string' && state.hello && msg.client !== state.hello.client) {
      state.hello.client = msg.client;
      state.configLoaded = false;
      ctx.onClientChanged?.();
    }
    state.patchPhase = msg.phase;
    state.patched = false;
    const phase = msg.phase;
    if (phase === 'download' || (phase === 'release' && bytesMove(msg) && msg.step === 'download')) {
      state.speed = sampleSpeed(state.speed, msg.done, ctx.now());
    } else if (['verify', 'retry', 'paused', 'cancelled', 'release'].includes(phase)) {
      state.speed = null;
    }
    setBar(patchBar(state, msg));
    const label = resultLabel(msg);
    if (phase === 'paused' || phase === 'cancelled') {
      if (['check', 'apply', 'repair'].includes(msg.mode)) state.patchMode = msg.mode;
      state.update = null;
      state.speed = null;
    } else if (phase === 'available') {
      state.update = msg;
      state.pendingUpdate = msg;
      state.releaseNotes = msg.notes || '';
      state.releaseNotesTitle = 'Available for this client';
      const missing = state.hello?.client === 'missing';
      const line = firstLine(msg.notes);
      if (state.hello?.autoUpdate !== false && !state.playing && state.account && !missing) {
        notifyPatch('Updating', line ? `${label}: ${line}` : `${label} is downloading.`, 'info', 'installation');
        syncPlay();
        requestPatch('apply');
        return;
      }
      notifyPatch(missing ? 'Game ready to install' : 'Update available', line ? `${label}: ${line}` : `${label} is ready to download.`, 'info', 'installation');
    } else if (phase === 'done') {
      state.update = null;
      state.pendingUpdate = null;
      state.updateReady = false;
      state.patched = true;
      const name = releaseName(msg);
      setText('bar-version', name ? `CLIENT v${msg.release || msg.version}` : '');
      state.clientVersion = msg.release || (msg.version > 0 ? `Patch ${msg.version}` : 'Version unavailable');
      state.releaseNotes = msg.notes || '';
      state.releaseNotesTitle = 'Installed client';
      ctx.paintClient?.();
      const missing = state.hello?.client === 'missing';
      const managed = !patchingLocal(state.hello);
      if (state.patchMode === 'repair' && !missing && managed) {
        notifyPatch('Repair complete', changedSomething(msg) ? state.bar.detail : 'All listed files matched the release.', 'ok', 'installationComplete');
      } else if (changedSomething(msg)) {
        notifyPatch('Update installed', `Client v${msg.release || msg.version} is ready.`, 'ok', 'installationComplete');
      }
    } else if (phase === 'error') {
      if (state.pendingUpdate) state.update = state.pendingUpdate;
      notifyPatch('Update failed', msg.message || 'Something went wrong.', 'bad', 'installation');
    }
    syncPlay();
  }

  function onUpdateReady() {
    if (state.updateReady) return;
    state.updateReady = true;
    if (state.playing) {
      setBar({ meter: null, fill: state.barFill ?? 0, title: 'Update ready: restart when convenient', detail: 'The game keeps running. The update installs when you close it.' });
      notifyPatch('Update ready', 'Restart when convenient. The update installs when you close the game.', 'info', 'installation');
    } else {
      setBar({ meter: null, fill: state.barFill ?? 0, title: 'Update ready: restart when convenient', detail: 'Installing the update…' });
    }
    syncPlay();
  }

  function syncPlay() {
    const b = playButton(state);
    state.playButtonState = b;
    setText('play-label', b.label);
    setText('play-sub', b.sub);
    setDisabled('play', !b.enabled);
    setData('play', 'state', b.kind);
    const step = nextStep(state);
    state.nextStep = step;
    const stepButton = $('next-step');
    if (stepButton) { stepButton.dataset.view = step.view; stepButton.textContent = step.label; }
    setData(globalThis.document?.body, 'playing', state.playing || state.starting ? '1' : null);
    ctx.afterSync?.();
    if (center.open) paintCenter();
  }

  function slotsClient() {
    return state.hello?.client === 'unreal' || state.hello?.client === 'remastered';
  }

  async function pressPlay() {
    const b = playButton(state);
    if (!b.enabled) return;
    const phase = state.patchPhase;
    if (phase === 'paused') { ctx.installation.resume(); return; }
    if (phase === 'cancelled') { requestPatch('check'); return; }
    if (state.update) { requestPatch('apply'); return; }
    if (phase === 'error') { requestPatch('check'); return; }
    const hero = slotsClient() && state.chosen && state.hero ? state.hero : null;
    state.starting = true;
    syncPlay();
    const account = state.account;
    if (hero) {
      const confirmed = await ctx.heroes.confirmBeforeStart(hero);
      if (state.account !== account) return;
      if (!confirmed) return;
    }
    state.launchAttempt = { account, hero };
    ctx.send('play', { slot: hero ? String(hero.slot + 1) : '0' });
  }

  function onPlay(msg) {
    switch (msg.phase) {
      case 'token':
        return;
      case 'running':
        if (state.launchAttempt && state.launchAttempt.account === state.account) {
          if (state.launchAttempt.hero) ctx.heroes.launched(state.launchAttempt.hero);
          ctx.heroes.watchGame();
        }
        state.launchAttempt = null;
        state.starting = false;
        state.playing = true;
        state.multiClient = msg.multiClient === true;
        ctx.library?.played();
        if (state.account) {
          ctx.toast('Lumaris started', state.hello?.client === 'classic' ? 'Enter your account name and paste the one-time code into the game password box.' : '', 'ok');
        }
        break;
      case 'exited':
        state.playing = msg.running === true;
        if (!state.playing) {
          state.multiClient = false;
          ctx.heroes.gameExited();
          if (state.update && state.account && state.hello?.autoUpdate !== false && state.patchPhase === 'available') {
            requestPatch('apply');
          }
        }
        break;
      case 'error':
        state.launchAttempt = null;
        state.starting = false;
        state.playing = msg.running === true;
        if (ctx.handleRefusal({ status: msg.status ?? 0, data: msg })) break;
        ctx.toast('Could not start the game', msg.message || 'Try again.', 'bad');
        break;
      default:
        return;
    }
    syncPlay();
  }

  // Update center.
  function centerMode() {
    const idle = ['done', 'available', 'error', 'cancelled'].includes(state.patchPhase) && !state.starting && !state.playing;
    const restart = state.updateReady && state.playing;
    return { idle, restart };
  }

  function paintCenter() {
    const { idle, restart } = centerMode();
    setText('center-channel', `Game client · ${state.hello?.channel || 'stable'}`);
    if (center.confirm) {
      setText('center-phase', 'Close the game to install the update?');
      setText('center-detail', 'The game closes as if you closed it yourself, then the update installs. Close this window to keep playing.');
    } else {
      setText('center-phase', state.bar?.title || 'Preparing…');
      setText('center-detail', state.bar?.detail || '\u00a0');
    }
    setText('center-client', clientName(state.hello?.client));
    setText('center-version', state.clientVersion || '—');
    setShown('center-notes-block', !!state.releaseNotes);
    setText('center-notes', state.releaseNotes || '');
    let label = 'Check for updates';
    if (restart) label = center.confirm ? 'Close the game and update' : 'Restart now';
    else if (state.update) label = 'Install update';
    else if (state.patchPhase === 'error') label = 'Retry check';
    setText('center-action', label);
    setDisabled('center-action', !(idle || restart));
    setDisabled('center-repair', !(idle && !patchingLocal(state.hello)));
    center.label = label;
  }

  function openCenter() {
    if (patchToast) { ctx.dismissToast(patchToast); patchToast = null; }
    center = { open: true, confirm: false };
    paintCenter();
    ctx.openDialog('update-center');
  }

  function closeCenter() {
    center = { open: false, confirm: false };
    ctx.closeDialog('update-center');
  }

  function centerAction() {
    const { idle, restart } = centerMode();
    if (restart) {
      if (state.playing && !center.confirm) { center.confirm = true; paintCenter(); return; }
      center.confirm = false;
      ctx.send('update.restart', { confirmed: state.playing ? 'true' : 'false' });
      paintCenter();
      return;
    }
    if (!idle) return;
    requestPatch(state.update ? 'apply' : 'check');
  }

  function centerRepair() {
    const { idle } = centerMode();
    if (idle && !patchingLocal(state.hello)) requestPatch('repair');
  }

  function reset() {
    closeCenter();
    lastPhase = null;
    if (patchToast) { ctx.dismissToast(patchToast); patchToast = null; }
  }

  return { requestPatch, onPatch, onPlay, onUpdateReady, syncPlay, pressPlay, openCenter, closeCenter, centerAction, centerRepair, reset, get center() { return center; } };
}
