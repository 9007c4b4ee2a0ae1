// A stand-in for the launcher's native side, loaded before the page's modules by the screen
// test's server. It answers the page's commands with the launcher's messages for one scenario
// (the query's "scenario") and keeps every command it received in #stub-log for the test.
(function () {
  const scenario = new URLSearchParams(location.search).get('scenario') || 'signin';
  const listeners = [];
  const log = [];
  const errors = [];
  const keepError = (text) => {
    errors.push(String(text));
    const el = document.getElementById('stub-errors');
    if (el) el.textContent = JSON.stringify(errors);
  };
  window.addEventListener('error', (e) => keepError(e.message || e.type));
  window.addEventListener('unhandledrejection', (e) => keepError(e.reason && e.reason.stack ? e.reason.stack : e.reason));
  const signedOut = ['signin', 'code', 'banned'].includes(scenario);
  const post = (message) => setTimeout(() => listeners.forEach((l) => l({ data: message })), 0);
  const later = (ms, fn) => setTimeout(fn, ms);

  function hello() {
    return {
      type: 'hello', version: '1.0.20', buildId: '000000000000-dirty-tree000000000000', traySupported: true,
      transferControls: true, bandwidthKiB: 1024, installationId: 'c'.repeat(64), legacyClient: false, canUseLegacy: true,
      rollbackPatch: 0, canRollback: true, canLocateGame: false, slotInstall: false, canChooseInstall: true,
      initialView: { library: 'library', installation: 'installation', heroes: 'heroes', news: 'chronicle', agenda: 'world', forge: 'forge' }[scenario] || '', safeMode: scenario === 'safemode',
      patchListEnabled: true, patchBypassed: false, devSkipUpdates: false, site: 'https://lumaris.test', client: 'unreal',
      gameDir: '/home/player/Games/Lumaris', hasSession: !signedOut, rememberedSession: !signedOut,
      hwidParts: 4, modes: '1920x1080,1280x720', server: -1, closeOnPlay: false, crashReports: false,
      autoUpdate: scenario !== 'updatecenter', whilePlayingAvailable: false, stageWhilePlaying: false, channel: 'stable',
      graphicsApi: 'auto', graphicsRunning: 'dx11',
    };
  }

  function onPatch() {
    if (scenario === 'updatecenter') {
      post({ type: 'patch', phase: 'manifest', file: '', index: 0, count: 0, done: 0, total: 0 });
      later(50, () => post({ type: 'patch', phase: 'available', mode: 'check', client: 'unreal', setupUpgradeAvailable: false, devSkipped: false, pending: false, rollback: 0, version: 42, release: '2.4.0', notes: 'Harvest festival returns.\nFaster loading.', files: 12, bytes: 734003200, remove: 2, downloaded: 0, changed: 0, removed: 0, message: '' }));
      later(150, () => document.getElementById('bar-client').click());
    } else if (scenario === 'installation') {
      post({ type: 'patch', phase: 'manifest', file: '', index: 0, count: 0, done: 0, total: 0 });
      later(50, () => post({ type: 'patch', phase: 'download', file: 'Content/Paks/world-02.pak', index: 3, count: 7, done: 314572800, total: 786432000 }));
    } else {
      // After the welcome: open what the scenario looks at.
      if (scenario === 'agenda') later(100, () => document.getElementById('world-tab-agenda').click());
      if (scenario === 'chat') later(100, () => document.querySelector('[data-drawer="community"]').click());
      // Forge: the update channel is brought into view from the top, as the keyboard does.
      if (scenario === 'forge') later(300, () => { document.querySelector('.views').scrollTop = 0; document.getElementById('forge-channel').scrollIntoView({ block: 'nearest' }); });
      post({ type: 'patch', phase: 'verify', file: 'Content/Paks/base.pak', index: 1, count: 2, done: 1, total: 2 });
      later(50, () => post({ type: 'patch', phase: 'done', mode: 'check', client: 'unreal', setupUpgradeAvailable: false, devSkipped: false, pending: false, rollback: 0, version: 42, release: '2.4.0', notes: 'Harvest festival returns.', files: 0, bytes: 0, remove: 0, downloaded: 0, changed: 0, removed: 0, message: '' }));
    }
  }

  const answers = {
    ready: () => {
      post(hello());
      post({ type: 'window.state', maximized: false, nativeCaption: false, safeMode: scenario === 'safemode' });
    },
    patch: onPatch,
    'rollback.list': () => post({ type: 'rollback', list: '42\t2.4.0\n41\t2.3.9\n' }),
    'config.get': () => post({ type: 'config', data: 'ShowFps=True\nSensitivity=3', status: 'ready', defaults: '', client: 'unreal' }),
    'patch.bandwidth': (m) => post({ type: 'transfer.rate', ok: true, bandwidthKiB: Number(m.kib) }),
    'auth.signin': () => post(scenario === 'banned'
      ? { type: 'auth', state: 'error', error: 'pc_banned', message: 'This PC is banned.', reason: 'Cheating tools were found.', since: '2026-11-01' }
      : { type: 'auth', state: 'two-factor', message: 'Enter the code from your authenticator app.' }),
  };
  // The code and banned scenarios submit the sign-in form once the page has placed its fields.
  // On a busy machine the click can come before the page has wired its form, which would send
  // the form to the server and leave the page: such a submission goes nowhere, and the button
  // is pressed again until the page has asked for the sign-in.
  if (scenario === 'code' || scenario === 'banned') {
    document.addEventListener('submit', (e) => e.preventDefault(), true);
    const press = () => {
      if (log.some((m) => m.cmd === 'auth.signin')) return;
      document.getElementById('login-submit')?.click();
      later(300, press);
    };
    later(300, press);
  }

  // What the screen test reads from the laid-out page: texts as shown (innerText keeps the
  // layout's line breaks), which elements show, and the boxes of the places long names go.
  function probe() {
    const texts = (selector) => [...document.querySelectorAll(selector)].map((el) => el.innerText);
    const box = (id) => {
      const el = document.getElementById(id);
      if (!el) return null;
      const r = el.getBoundingClientRect();
      return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, height: r.height, scrollWidth: el.scrollWidth, clientWidth: el.clientWidth };
    };
    const style = (el, pseudo) => (el ? getComputedStyle(el, pseudo).backgroundImage : '');
    const shown = (id) => { const el = document.getElementById(id); return !!el && el.getClientRects().length > 0; };
    const result = {
      text: { homeNews: texts('#home-news li'), chronicle: texts('#chronicle-list li'), agenda: texts('#agenda-list li'),
        chat: texts('#chat-list li'), instProgress: document.getElementById('inst-progress')?.innerText ?? '',
        error: document.getElementById('login-error')?.innerText ?? '', banned: document.getElementById('banned-since-row')?.innerText ?? '' },
      shown: Object.fromEntries(['password-frame', 'password-label', 'login-reveal', 'code-row', 'user-frame', 'banned-since-row'].map((id) => [id, shown(id)])),
      boxes: Object.fromEntries(['menu-name', 'account-menu', 'play', 'play-sub', 'home-title', 'rail-hero-name', 'forge-autoUpdate', 'forge-channel', 'portrait', 'portrait-canvas', 'portrait-message'].map((id) => [id, box(id)])),
      // Empty until the page has made them: on a busy machine the first probe can come first.
      artwork: { backdrop: style(document.querySelector('.art .picture')),
        stage: style(document.getElementById('portrait'), '::before') },
      footer: document.querySelector('.forge-footer')?.getBoundingClientRect().top ?? null,
      viewport: { width: innerWidth, height: innerHeight, scrollWidth: document.documentElement.scrollWidth },
      fonts: [...new Set([...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family.replace(/"/g, '')))].sort(),
    };
    const el = document.getElementById('stub-probe');
    if (el) el.textContent = JSON.stringify(result);
  }
  setInterval(probe, 200);

  window.chrome = {
    webview: {
      postMessage(message) {
        log.push(message);
        const el = document.getElementById('stub-log');
        if (el) el.textContent = JSON.stringify(log);
        const answer = answers[message.cmd];
        if (answer) answer(message);
      },
      addEventListener(type, listener) { if (type === 'message') listeners.push(listener); },
    },
  };
  document.addEventListener('DOMContentLoaded', () => {
    const el = document.createElement('pre');
    el.id = 'stub-log';
    el.hidden = true;
    el.textContent = JSON.stringify(log);
    document.body.append(el);
    const errorsEl = document.createElement('pre');
    errorsEl.id = 'stub-errors';
    errorsEl.hidden = true;
    errorsEl.textContent = JSON.stringify(errors);
    document.body.append(errorsEl);
    const probeEl = document.createElement('pre');
    probeEl.id = 'stub-probe';
    probeEl.hidden = true;
    document.body.append(probeEl);
  });
})();
