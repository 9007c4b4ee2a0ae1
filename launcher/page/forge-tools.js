// The Forge settings form: the game client's own options on the Graphics, Sound and Gameplay
// tabs and the launcher's options on the Launcher tab. Changes are staged and saved together.
import { $, setText, setShown, setDisabled, make } from './dom.js';
import { patchingLocal } from './format.js';

// Settings text: "key=value" lines separated by LF; a line whose "=" is missing or first is skipped.
export function parseSettings(textValue) {
  const map = new Map();
  if (typeof textValue !== 'string') return map;
  for (const line of textValue.split('\n')) {
    const at = line.indexOf('=');
    if (at > 0) map.set(line.slice(0, at), line.slice(at + 1));
  }
  return map;
}

export function sameOption(a, b) {
  if (a === undefined || a === null || b === undefined || b === null) return (a ?? null) === (b ?? null);
  if (a === b) return true;
  if (String(a).trim() === '' || String(b).trim() === '') return false;
  const x = Number(a);
  const y = Number(b);
  return Number.isFinite(x) && Number.isFinite(y) && x === y;
}

const seg = (values) => values.map(([value, label]) => ({ value, label }));
const checks = (tab, client, pairs, extra = {}) => pairs.map(([label, key, inverted]) => ({ tab, client, label, key, type: 'check', inverted: !!inverted, ...extra }));

// Game-setting controls (client: the client kind they belong to).
export const CONTROLS = [
  { tab: 'graphics', client: 'unreal', label: 'Frame rate limit', key: 'FrameRateLimit', type: 'select', optional: true, options: seg([['0', 'Unlimited'], ...[30, 60, 90, 120, 144, 165, 240].map((n) => [String(n), `${n} FPS`])]) },
  { tab: 'graphics', client: 'unreal', label: 'Show frame rate', key: 'ShowFps', type: 'check' },
  { tab: 'graphics', client: 'remastered', label: 'Graphics API', key: 'D3D12.RENDER_API', type: 'segment', optional: true, options: seg([['0', 'Automatic'], ['1', 'DirectX 11'], ['2', 'DirectX 12']]) },
  { tab: 'graphics', client: 'remastered', label: 'Resolution', key: 'VIDEO.SIZE', type: 'resolution' },
  { tab: 'graphics', client: 'remastered', label: 'Display', key: 'VIDEO.FULLSCREEN', type: 'segment', options: seg([['FALSE', 'Windowed'], ['TRUE', 'Fullscreen']]) },
  { tab: 'graphics', client: 'remastered', label: 'Textures', key: 'VIDEO.TEXTURE', type: 'segment', options: seg([['LOW', 'Low'], ['HIGH', 'High']]) },
  { tab: 'graphics', client: 'remastered', label: 'View distance', key: 'VIDEO.RANGE', type: 'segment', options: seg([['LOW', 'Near'], ['MIDDLE', 'Mid'], ['HIGH', 'Far']]) },
  { tab: 'graphics', client: 'remastered', label: 'Glow', key: 'VIDEO.GLOW_LEVEL', type: 'segment', options: seg([['0', 'Off'], ['1', 'Soft'], ['2', 'Full']]) },
  { tab: 'graphics', client: 'remastered', label: 'Brightness', key: 'VIDEO.GAMMA', type: 'slider', min: 0, max: 8, step: 1, unit: '' },
  ...checks('graphics', 'remastered', [['Shadows', 'VIDEO.SHADOW'], ['Water reflections', 'VIDEO.WATER'], ['Weapon effects', 'VIDEO.WEAPONEFF'], ['Show cloaks', 'VIDEO.CLOAK'], ['Show helmets', 'VIDEO.HELMET']]),
  ...[['Music', 'MusicVolume'], ['World ambience', 'AmbientVolume'], ['Sound effects', 'EffectVolume']].map(([label, key]) => ({ tab: 'sound', client: 'unreal', label, key, type: 'slider', min: 0, max: 1, step: 0.01, unit: '%' })),
  ...[['Music', 'SOUND.VOL_BGM'], ['Effects', 'SOUND.VOL_EFFECT'], ['World', 'SOUND.VOL_WORLD']].map(([label, key]) => ({ tab: 'sound', client: 'remastered', label, key, type: 'slider', min: 0, max: 5, step: 1, unit: '' })),
  ...checks('sound', 'remastered', [['Character voices', 'SOUND.VOICE_CHAR'], ['NPC voices', 'SOUND.VOICE_NPC'], ['Danger warning', 'SOUND.DANGER_DETECT']]),
  { tab: 'gameplay', client: 'unreal', label: 'Nameplate size', key: 'NameScale', type: 'slider', min: 80, max: 150, step: 1, unit: '%', optional: true },
  ...checks('gameplay', 'unreal', [['Confirm before learning a skill', 'WarningMessages'], ['Confirm equipment repair costs', 'RepairMessage']], { optional: true }),
  { tab: 'gameplay', client: 'unreal', label: 'Mouse sensitivity', key: 'Sensitivity', type: 'slider', min: 0, max: 6, step: 1, unit: '' },
  ...checks('gameplay', 'unreal', [['Invert vertical camera', 'InvertY'], ['My name', 'ShowMyName'], ['Player names', 'ShowNames'], ['Monster names', 'ShowMonsterNames'], ['Damage numbers', 'HideDamage', true], ['Chat bubbles', 'WordBalloons'], ['Screen shake', 'ScreenShake'], ['Refuse trades', 'RejectTrade'], ['Refuse party invites', 'RejectParty'], ['Refuse duels', 'RejectDuel']]),
  { tab: 'gameplay', client: 'remastered', label: 'Mouse sensitivity', key: 'USER.MOUSE_SENSITIVITY', type: 'slider', min: 1, max: 5, step: 1, unit: '' },
  ...checks('gameplay', 'remastered', [['My name', 'USER.MY_NAME'], ['Player names', 'USER.USER_NAME'], ['Monster names', 'USER.MONSTER_NAME'], ['Damage numbers', 'USER.HIDE_DAMAGE', true], ['Chat bubbles', 'USER.TALK_BALLOON'], ['Screen shake', 'USER.SCREEN_SWING'], ['Profanity filter', 'USER.USE_FILTER'], ['Invert mouse', 'USER.INV_MOUSE'], ['Refuse trades', 'USER.REJECT_TRADE'], ['Refuse party invites', 'USER.REJECT_PARTY'], ['Refuse duels', 'USER.REJECT_FIGHT']]),
];

// The check box's stored text for the client: "True"/"False" for the engine-port client,
// "TRUE"/"FALSE" for the native one.
export function checkValue(client, ticked, inverted) {
  const on = inverted ? !ticked : ticked;
  return client === 'unreal' ? (on ? 'True' : 'False') : (on ? 'TRUE' : 'FALSE');
}

export function isTicked(value, inverted) {
  const on = String(value ?? '').toUpperCase() === 'TRUE';
  return inverted ? !on : on;
}

export function resolutionList(modes, sizeX, sizeY) {
  const list = (typeof modes === 'string' && modes.trim() ? modes : '1920x1080,1600x900,1366x768,1280x720,1024x768').split(',').map((m) => m.trim()).filter(Boolean);
  const current = `${sizeX ?? 1024}x${sizeY ?? 768}`;
  if (!list.includes(current)) list.unshift(current);
  return list;
}

// A setting's value as the review of defaults shows it.
export function formatOption(control, value) {
  if (control.type === 'check') return isTicked(value, control.inverted) ? 'On' : 'Off';
  if (control.key === 'graphicsApi') return value === 'dx11' ? 'DirectX 11' : 'Automatic';
  if (control.key === 'FrameRateLimit') return Number(value) > 0 ? `${Number(value)} FPS` : 'Unlimited';
  if (control.step === 0.01) return `${Math.round(Number(value) * 100)}%`;
  return `${value}${control.unit || ''}`;
}

// The engine-port controls of a tab whose current value differs from the client's default.
export function defaultsReview(tab, current, defaults, graphicsApi) {
  const rows = [];
  const controls = CONTROLS.filter((c) => c.tab === tab && c.client === 'unreal');
  if (tab === 'graphics') {
    const def = defaults.get('GraphicsApi') ?? defaults.get('graphicsApi');
    if (def !== undefined && !sameOption(graphicsApi, def.toLowerCase())) {
      const c = { key: 'graphicsApi', label: 'Graphics API', type: 'select' };
      rows.push({ control: c, from: graphicsApi, to: def.toLowerCase(), text: `Graphics API: ${formatOption(c, graphicsApi)} → ${formatOption(c, def.toLowerCase())}` });
    }
  }
  for (const c of controls) {
    const now = current(c.key);
    const def = defaults.get(c.key);
    if (now === undefined || def === undefined || sameOption(now, def)) continue;
    if (c.type === 'check' && isTicked(now, false) === isTicked(def, false)) continue;
    rows.push({ control: c, from: now, to: def, text: `${c.label}: ${formatOption(c, now)} → ${formatOption(c, def)}` });
  }
  return rows;
}

const LAUNCHER_BOOLS = ['closeOnPlay', 'crashReports', 'autoUpdate', 'startWithWindows', 'stageWhilePlaying'];

export function createForge(ctx) {
  const { state } = ctx;
  state.edited = new Map();
  state.config = new Map();
  state.forgeDefaults = new Map();
  let tab = 'launcher';
  let staged = null; // staged launcher choices record, or null (the hello's)

  function choicesFromHello() {
    const h = state.hello || {};
    return {
      closeOnPlay: h.closeOnPlay === true, crashReports: h.crashReports === true, autoUpdate: h.autoUpdate !== false,
      startWithWindows: h.startWithWindows === true, stageWhilePlaying: h.stageWhilePlaying === true,
      graphicsApi: h.graphicsApi === 'dx11' ? 'dx11' : 'auto', server: Number.isInteger(h.server) && h.server >= 0 ? h.server : -1,
      channel: h.channel || 'stable',
    };
  }
  let choices = null;

  function launcherChoices() {
    const c = { ...choices };
    if (!state.hello?.installed) delete c.startWithWindows;
    if (!state.hello?.whilePlayingAvailable) delete c.stageWhilePlaying;
    return c;
  }

  function changedChoices() {
    const h = choicesFromHello();
    const c = launcherChoices();
    return Object.keys(c).filter((k) => c[k] !== h[k]);
  }

  function changeCount() {
    return state.edited.size + changedChoices().length;
  }

  function onConfig(msg) {
    if (!state.account || msg.client !== state.hello?.client) return;
    state.configStatus = msg.status || 'ready';
    state.configLoaded = state.configStatus !== 'unreadable';
    state.config = parseSettings(msg.data);
    state.forgeDefaults = parseSettings(msg.defaults);
    state.edited = new Map();
    paint();
  }

  function stage(key, value) {
    if (sameOption(state.config.get(key), value)) state.edited.delete(key);
    else state.edited.set(key, value);
    recount();
  }

  function current(key) {
    return state.edited.has(key) ? state.edited.get(key) : state.config.get(key);
  }

  function controlFor(c) {
    const client = state.hello?.client;
    const wrap = make('div', { className: 'field', dataset: { key: c.key } });
    wrap.append(make('span', { className: 'field-label', text: c.label }));
    const disabled = !state.configLoaded;
    if (c.type === 'check') {
      const box = make('input', { type: 'checkbox', checked: isTicked(current(c.key), c.inverted), disabled, 'aria-label': c.label });
      box.addEventListener('change', () => stage(c.key, checkValue(client, box.checked, c.inverted)));
      wrap.append(box);
    } else if (c.type === 'slider') {
      const value = Number(current(c.key));
      const input = make('input', { type: 'range', min: c.min, max: c.max, step: c.step, value: String(Number.isFinite(value) ? value : c.min), disabled, 'aria-label': c.label });
      const out = make('output', {});
      const show = () => { out.textContent = c.step === 0.01 ? `${Math.round(Number(input.value) * 100)}%` : `${input.value}${c.unit}`; };
      input.addEventListener('input', () => { show(); stage(c.key, input.value); });
      show();
      wrap.append(input, out);
    } else if (c.type === 'segment' || c.type === 'select') {
      const value = String(current(c.key) ?? '');
      const select = make('select', { disabled, 'aria-label': c.label });
      const numeric = c.type === 'select' ? Number(value) : NaN;
      let chosen = c.options.find((o) => o.value.toUpperCase() === value.toUpperCase() || (Number.isFinite(numeric) && Number(o.value) === numeric)) || c.options[0];
      for (const o of c.options) select.append(make('option', { value: o.value, text: o.label, selected: o === chosen }));
      select.addEventListener('change', () => stage(c.key, select.value));
      wrap.append(select);
    } else if (c.type === 'resolution') {
      const sx = current('VIDEO.SIZE_X');
      const sy = current('VIDEO.SIZE_Y');
      const list = resolutionList(state.hello?.modes, sx, sy);
      const select = make('select', { disabled, 'aria-label': c.label });
      const cur = `${sx ?? 1024}x${sy ?? 768}`;
      for (const m of list) select.append(make('option', { value: m, text: m.replace('x', ' × '), selected: m === cur }));
      select.addEventListener('change', () => { const [w, h] = select.value.split('x'); stage('VIDEO.SIZE_X', w); stage('VIDEO.SIZE_Y', h); });
      wrap.append(select);
    }
    return wrap;
  }

  function gameTabs() {
    const client = state.hello?.client;
    return client === 'unreal' || client === 'remastered';
  }

  function paint() {
    if (!choices || !staged) choices = choicesFromHello();
    const client = state.hello?.client;
    if (!gameTabs() && tab !== 'launcher') tab = 'launcher';
    for (const t of ['graphics', 'sound', 'gameplay', 'launcher']) {
      const button = $(`forge-tab-${t}`);
      if (button) { button.hidden = t !== 'launcher' && !gameTabs(); button.setAttribute('aria-selected', t === tab ? 'true' : 'false'); }
      setShown(`forge-panel-${t}`, t === tab);
    }
    for (const t of ['graphics', 'sound', 'gameplay']) {
      const panel = $(`forge-fields-${t}`);
      if (!panel) continue;
      const unreadable = client === 'unreal' && state.configStatus === 'unreadable';
      const controls = unreadable ? [] : CONTROLS.filter((c) => c.tab === t && c.client === client && (!c.optional || state.config.has(c.key)));
      panel.replaceChildren(...controls.map(controlFor));
      if (t === 'graphics' && client === 'unreal' && !unreadable) panel.prepend(graphicsApiControl());
      setShown(`forge-unreadable-${t}`, unreadable);
      setShown(`forge-defaults-note-${t}`, client === 'unreal' && state.configStatus === 'defaults');
    }
    paintLauncher();
    setShown('forge-review-open', client === 'unreal' && tab !== 'launcher' && state.configLoaded && state.configStatus !== 'unreadable' && state.forgeDefaults.size > 0);
    recount();
  }

  function graphicsApiControl() {
    const running = state.hello?.graphicsRunning;
    const wrap = make('div', { className: 'field' }, [make('span', { className: 'field-label', text: 'Graphics API' })]);
    const select = make('select', { 'aria-label': 'Graphics API' });
    select.append(make('option', { value: 'auto', text: running ? `Automatic (${running})` : 'Automatic', selected: choices.graphicsApi === 'auto' }));
    select.append(make('option', { value: 'dx11', text: 'DirectX 11', selected: choices.graphicsApi === 'dx11' }));
    select.addEventListener('change', () => setChoice('graphicsApi', select.value));
    wrap.append(select);
    return wrap;
  }

  function paintLauncher() {
    const h = state.hello || {};
    for (const k of LAUNCHER_BOOLS) {
      const box = $(`forge-${k}`);
      if (box) box.value = choices[k] ? 'true' : 'false';
    }
    setShown('forge-row-startWithWindows', h.installed === true);
    setShown('forge-row-stageWhilePlaying', h.whilePlayingAvailable === true);
    setShown('forge-row-server', gameTabs());
    const server = $('forge-server');
    if (server && document.activeElement !== server) server.value = choices.server >= 0 ? String(choices.server) : '';
    const channel = $('forge-channel');
    if (channel) {
      const internal = channel.querySelector('option[value="internal"]');
      if (internal) { internal.hidden = choices.channel !== 'internal'; internal.disabled = true; }
      channel.value = choices.channel;
      channel.disabled = channelLocked();
    }
    setDisabled('forge-repair', state.patchPhase === 'paused' || !['idle', 'done', 'available', 'error', 'cancelled'].includes(state.patchPhase) || state.starting || state.playing || patchingLocal(h));
  }

  function channelLocked() {
    return state.patchPhase === 'paused' || !['idle', 'done', 'available', 'error', 'cancelled'].includes(state.patchPhase) || state.starting || state.playing;
  }

  function setChoice(name, value) {
    choices[name] = value;
    staged = true;
    recount();
  }

  function recount() {
    const n = changeCount();
    let note;
    if (state.saving) note = 'Saving settings…';
    else if (n > 0) note = `${n} unsaved change${n > 1 ? 's' : ''}`;
    else note = 'Game settings apply the next time the client starts.';
    setText('forge-note', note);
    setDisabled('forge-save', n === 0 || !!state.saving);
    setDisabled('forge-undo', n === 0 || !!state.saving);
    return n;
  }

  function undo() {
    state.edited = new Map();
    staged = null;
    choices = choicesFromHello();
    paint();
  }

  function save() {
    const server = $('forge-server');
    if (server && !server.checkValidity()) { server.reportValidity(); return false; }
    const c = launcherChoices();
    const h = choicesFromHello();
    if ((state.starting || state.playing) && (state.edited.size > 0 || c.graphicsApi !== h.graphicsApi)) {
      ctx.toast('Game settings in use', 'Close the game to save these changes.', 'warn');
      return false;
    }
    const channelChanged = c.channel !== h.channel;
    if (channelChanged && channelLocked()) {
      ctx.toast('Client busy', 'Wait for the current operation before changing the channel.', 'warn');
      return false;
    }
    const data = [...state.edited].map(([k, v]) => `${k}=${v}`).join('\n');
    state.saving = { choices: c, edits: new Map(state.edited), channelChanged };
    globalThis.document && $('view-forge')?.setAttribute('inert', '');
    recount();
    const fields = { data, graphicsApi: c.graphicsApi, server: String(c.server), channel: c.channel };
    for (const k of LAUNCHER_BOOLS) if (k in c) fields[k] = c[k] ? 'true' : 'false';
    ctx.send('config.set', fields);
    return true;
  }

  function configSaved(msg) {
    const saving = state.saving;
    if (!saving) return;
    state.saving = null;
    $('view-forge')?.removeAttribute('inert');
    if (msg.ok === true) {
      for (const [k, v] of saving.edits) state.config.set(k, v);
      Object.assign(state.hello, saving.choices);
      state.edited = new Map();
      staged = null;
      choices = choicesFromHello();
      ctx.paintClient?.();
      if (saving.channelChanged) ctx.operations.requestPatch('check');
      paint();
      ctx.toast('Settings saved', '', 'ok');
    } else {
      recount();
      ctx.toast('Could not save every setting', 'Check write access and retry.', 'bad');
    }
  }

  function reviewRows() {
    if (state.hello?.client !== 'unreal' || tab === 'launcher' || !state.configLoaded || state.forgeDefaults.size === 0) return [];
    return defaultsReview(tab, current, state.forgeDefaults, choices.graphicsApi);
  }

  function openReview() {
    const rows = reviewRows();
    setShown('forge-review', true);
    setText('forge-review-status', rows.length ? 'Save settings to apply the changes below.' : 'This tab already uses the client defaults.');
    const list = $('forge-review-list');
    list?.replaceChildren(...rows.map((r) => make('li', { text: r.text })));
    setShown('forge-review-apply', rows.length > 0);
  }

  function applyDefaults() {
    if (state.saving) return;
    for (const r of reviewRows()) {
      if (r.control.key === 'graphicsApi') setChoice('graphicsApi', r.to);
      else stage(r.control.key, r.to);
    }
    setShown('forge-review', false);
    paint();
  }

  function selectTab(next) {
    setShown('forge-review', false);
    if (!next) return;
    if (next !== 'launcher' && !gameTabs()) next = 'launcher';
    tab = next;
    paint();
  }

  function reset() {
    state.edited = new Map();
    state.config = new Map();
    state.forgeDefaults = new Map();
    state.configLoaded = false;
    state.saving = null;
    staged = null;
    choices = null;
  }

  return { onConfig, configSaved, paint, save, undo, selectTab, setChoice, stage, reset, recount, openReview, applyDefaults, reviewRows, get tab() { return tab; }, launcherChoices };
}
