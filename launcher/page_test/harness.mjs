// A page driven without a document: a fake native channel that records the page's commands,
// a site stub for the proxied routes, a memory storage and a clock the test moves.
import { webcrypto } from 'node:crypto';
import { createPage } from '../page/page.js';

// Node 18 (Debian 12) has Web Crypto only as a module; the page expects the browser's global.
if (!globalThis.crypto?.subtle) Object.defineProperty(globalThis, 'crypto', { value: webcrypto, configurable: true });

export const INSTALLATION_ID = 'a'.repeat(64);

export function baseHello(extra = {}) {
  return {
    type: 'hello', version: '1.0.20', buildId: '000000000000-dirty-tree000000000000', traySupported: true,
    transferControls: true, bandwidthKiB: 0, installationId: INSTALLATION_ID, legacyClient: false, canUseLegacy: true,
    rollbackPatch: 0, canRollback: true, canLocateGame: false, slotInstall: false, canChooseInstall: true,
    initialView: '', safeMode: false, patchListEnabled: true, patchBypassed: false, devSkipUpdates: false,
    site: 'https://lumaris.test', client: 'unreal', gameDir: '/games/lumaris', hasSession: true, rememberedSession: true,
    hwidParts: 4, modes: '1920x1080,1280x720', server: -1, closeOnPlay: false, crashReports: false, autoUpdate: true,
    whilePlayingAvailable: false, stageWhilePlaying: false, channel: 'stable', graphicsApi: 'auto', graphicsRunning: 'dx11',
    ...extra,
  };
}

export function memoryStorage() {
  const map = new Map();
  return {
    map,
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem: (k, v) => { map.set(k, String(v)); },
    removeItem: (k) => { map.delete(k); },
  };
}

export const flush = () => new Promise((resolve) => setImmediate(resolve));

export function makePage({ routes = {}, storage = memoryStorage(), start = Date.UTC(2026, 11, 13, 12) } = {}) {
  const sent = [];
  const clock = { now: start };
  const site = {
    '/api/launcher/me': { ok: true, status: 200, data: { display_name: 'Ana', username: 'Ana' } },
    '/api/launcher/roster': { ok: true, status: 200, data: { characters: [] } },
    '/api/launcher/feed': { ok: false, status: 0, data: null },
    ...routes,
  };
  const bridge = { available: true, send: (cmd, fields) => sent.push({ cmd, ...fields }), listen() {} };
  const api = async (path) => site[path] ?? { ok: false, status: 404, data: null };
  const page = createPage({ bridge, storage, now: () => clock.now, api });
  page.start();
  return {
    page, state: page.state, sent, clock, site, storage,
    commands: (name) => sent.filter((m) => m.cmd === name),
    clearSent: () => { sent.length = 0; },
    receive: (m) => page.receive(m),
  };
}

// A page signed in with a checked client: hello, account, and the first check done.
export async function signedIn(helloExtra = {}, options = {}) {
  const t = makePage(options);
  t.receive(baseHello(helloExtra));
  await flush();
  t.receive({ type: 'patch', phase: 'done', mode: 'check', client: helloExtra.client ?? 'unreal', version: 12, release: '', downloaded: 0, changed: 0, removed: 0, notes: '' });
  t.clearSent();
  return t;
}
