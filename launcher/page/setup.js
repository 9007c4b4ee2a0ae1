// The self-installer's screen: replaces everything else in a setup run.
import { $, setText, setShown, setDisabled, setData, make } from './dom.js';

export const SETUP_MODES = {
  install: { title: 'Install Lumaris', intro: 'The launcher installs for your user account. No administrator password.', action: 'Install', busy: 'Installing the launcher' },
  update: { title: 'Updating Lumaris', intro: 'A newer launcher is replacing the one on this PC. Your settings are kept.', action: 'Update', busy: 'Updating the launcher' },
  repair: { title: 'Repairing Lumaris', intro: 'The launcher on this PC is incomplete. Its files, shortcuts and registration are being restored.', action: 'Repair', busy: 'Repairing the launcher' },
  uninstall: { title: 'Remove Lumaris', intro: 'This removes the launcher, its shortcuts and its Installed-apps entry.', action: 'Remove launcher', busy: 'Removing the launcher' },
};
const STEP_ORDER = ['prepare', 'copy', 'verify', 'settings', 'shortcuts', 'register', 'done', 'starting'];
const LIST = [['copy', 'Copy the launcher'], ['verify', 'Verify the copy'], ['shortcuts', 'Create shortcuts'], ['register', 'Register with the desktop']];

// The state of one list item for the current step: done, current or plain.
export function stepState(item, step) {
  if (step === 'done' || step === 'starting') return 'done';
  if (item === step) return 'current';
  const a = STEP_ORDER.indexOf(item);
  const b = STEP_ORDER.indexOf(step);
  return b >= 0 && a < b ? 'done' : 'plain';
}

export function createSetup(ctx) {
  const { state } = ctx;
  const s = { phase: 'idle', mode: 'install', error: '', progress: '', percent: 0, step: null, nativeDir: '', unrealGameDir: '' };

  function native() {
    const h = state.hello;
    const box = $('setup-client-native');
    return h.setupNativeOffer ? !!box?.checked : h.setupNative === true;
  }

  function folders() {
    const h = state.hello;
    const n = native();
    const launcherDir = n ? s.nativeDir : h.setupNativeOffer ? h.setupUnrealDir : h.setupDir;
    setText('setup-launcher-dir', launcherDir || h.setupDir || '');
    setText('setup-game-dir', n ? `${s.nativeDir}\\Game` : s.unrealGameDir);
    setShown('setup-change', s.mode === 'install' && (n ? h.setupCanChooseNative : h.setupCanChooseUnreal) === true);
  }

  function paint() {
    const m = SETUP_MODES[s.mode];
    const busy = s.phase === 'busy';
    let label = m.action;
    if (s.phase === 'removed') label = 'Close';
    else if (s.phase === 'error') label = 'Try again';
    else if (busy) label = `${m.busy}…`;
    setText('setup-action', label);
    setDisabled('setup-action', busy);
    setShown('setup-cancel', !busy && s.phase !== 'removed');
    for (const id of ['setup-options', 'setup-client', 'setup-change']) { const el = $(id); if (el) el.inert = busy; }
    setText('setup-error', s.phase === 'error' ? s.error : '');
    setText('setup-status', s.phase === 'removed' ? 'The launcher was removed. Your game files and settings were kept.' : s.progress);
    const fill = $('setup-fill');
    if (fill) fill.style.transform = `scaleX(${s.percent / 100})`;
    setData('setup-meter', 'state', s.phase === 'error' ? 'error' : null);
    for (const [item] of LIST) setData(`setup-step-${item}`, 'state', s.step ? stepState(item, s.step) : 'plain');
  }

  function mount() {
    const h = state.hello;
    s.mode = SETUP_MODES[h.setupMode] ? h.setupMode : 'install';
    s.nativeDir = h.setupNativeDir || '';
    s.unrealGameDir = h.setupUnrealGameDir || '';
    const m = SETUP_MODES[s.mode];
    setText('setup-title', m.title);
    setText('setup-intro', m.intro);
    setShown('setup-client', h.setupNativeOffer === true);
    setText('setup-client-unreal-label', `Unreal client${h.setupUnrealInstalled ? ' (installed: repair)' : ''}`);
    setText('setup-client-native-label', `Native client${h.setupNativeInstalled ? ' (installed: repair)' : ''}`);
    const nb = $('setup-client-native');
    if (nb) nb.checked = h.setupNative === true;
    setShown('setup-version-row', s.mode !== 'install');
    setText('setup-version-label', s.mode === 'update' ? 'Version' : 'Launcher version');
    setText('setup-version', s.mode === 'update' && h.setupInstalled ? `${h.setupInstalled} to ${h.setupVersion}` : h.setupVersion || '');
    setShown('setup-options', s.mode === 'install');
    setShown('setup-keep', s.mode === 'uninstall');
    setText('setup-keep', `Not removed: your game in ${h.setupGameDir}, your settings and your saved sign-in. Delete the game folder yourself if you want that space back.`);
    const list = $('setup-steps');
    if (list) list.replaceChildren(...LIST.map(([id, label]) => make('li', { id: `setup-step-${id}`, text: label })));
    setShown('setup-steps', s.mode !== 'uninstall');
    folders();
    paint();
    if (s.mode === 'update' || s.mode === 'repair') begin();
    else $('setup-action')?.focus();
  }

  function begin() {
    s.phase = 'busy';
    s.error = '';
    paint();
    if (s.mode === 'uninstall') ctx.send('setup.remove', {});
    else ctx.send('setup.begin', { desktop: $('setup-desktop')?.checked !== false ? 'true' : 'false', startup: $('setup-startup')?.checked ? 'true' : 'false', native: native() ? 'true' : 'false' });
  }

  function action() {
    if (s.phase === 'busy') return;
    if (s.phase === 'removed') ctx.send('setup.finish', {});
    else begin();
  }

  function close() {
    ctx.send(s.phase === 'removed' ? 'setup.finish' : 'setup.cancel', {});
  }

  function onSetup(msg) {
    if (msg.step === 'error') {
      s.phase = 'error';
      s.error = msg.message || 'Something went wrong. Try again.';
    } else if (msg.step === 'removed') {
      s.phase = 'removed';
    } else if (msg.step === 'game') {
      if (msg.native === true) s.nativeDir = String(msg.dir ?? ''); else s.unrealGameDir = String(msg.dir ?? '');
      folders();
      setText('setup-error', msg.message || '');
      return;
    } else {
      s.step = msg.step;
      s.percent = Math.max(0, Math.min(100, Number(msg.percent) || 0));
      if (msg.step === 'starting') s.progress = 'Opening Lumaris…';
    }
    paint();
  }

  return { mount, action, close, onSetup, folders, choose: () => ctx.send('setup.choose', { native: native() ? 'true' : 'false' }), get state() { return s; } };
}
