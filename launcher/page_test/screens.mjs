// Loads the launcher page in headless Chromium against a stub of the native side and a stub of
// the site's proxied routes, for the sign-in, play bar, update center, library and installation
// view. Each screen is checked structurally from the page's DOM after it settled; screenshots are
// kept as artifacts in the folder given as the first argument.
import { createServer } from 'node:http';
import { execFile } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname, extname, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import { pyramidMesh, smallTexture } from './model-fixtures.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const pageDir = join(here, '..', 'page');
const artifacts = process.argv[2] || join(tmpdir(), 'lumaris-page-screens');
mkdirSync(artifacts, { recursive: true });

const chromium = ['/usr/bin/chromium', '/usr/bin/chromium-browser', '/usr/bin/google-chrome'].find((p) => existsSync(p));
if (!chromium) {
  console.log('chromium is not installed');
  process.exit(77);
}

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8', '.svg': 'image/svg+xml' };
const site = {
  '/api/launcher/me': { display_name: 'Aurelia', username: 'aurelia', role: 'player', multi_client: false },
  '/api/launcher/roster': { characters: [
    { id: 11, name: 'Aurelia', slot: 0, level: 47, class: 'Mage', faction: 'revav', appearance_key: null,
      model: { parts: [{ mesh: '/assets/game/model/body.3dc', texture: '/assets/game/model/body.dds', alpha: 0 }], weapons: [], motions: [], scale: 1 } },
    { id: 12, name: 'Brannoc', slot: 1, level: 32, class: 'Defender', faction: 'revav', appearance_key: null },
  ] },
  '/api/launcher/feed': {
    status: { login: true, world: true, checked_at: 0, online: 1284, revav: 702, ozur: 582 },
    rates: { exp: 2, drop: 1.5 },
    news: [{ title: 'Harvest festival returns', summary: 'Lanterns over Orveth.', category: 'event', pinned: true, date: '2026-12-01', path: '/news/harvest-festival' }],
    notes: [{ title: 'Client 2.4.0', version: '2.4.0', body: 'Faster loading.', date: '2026-12-02' }],
    activity: [],
  },
};

const server = createServer((req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  const headers = { 'Cache-Control': 'no-store', 'X-Content-Type-Options': 'nosniff' };
  if (url.pathname.startsWith('/_l/')) {
    const name = normalize(url.pathname.slice(4));
    if (name.startsWith('..') || name.includes('/..')) { res.writeHead(404, headers).end(); return; }
    const file = name === 'native-stub.js' ? join(here, name) : join(pageDir, name);
    if (!existsSync(file)) { res.writeHead(404, headers).end('Not found'); return; }
    let body = readFileSync(file);
    if (name === 'index.html') {
      // The stub must exist before the page's modules run: a classic script ahead of them.
      // The page's policy names the launcher's own origin; here the page comes from this server.
      body = Buffer.from(body.toString('utf8').replace('<script type="module"', '<script src="native-stub.js"></script>\n<script type="module"')
        .replaceAll('lumaris://launcher/_l/', `${origin}/_l/`));
    }
    res.writeHead(200, { ...headers, 'Content-Type': types[extname(name)] || 'application/octet-stream' }).end(body);
    return;
  }
  const assets = { '/assets/game/model/body.3dc': pyramidMesh(), '/assets/game/model/body.dds': smallTexture() };
  if (assets[url.pathname]) {
    res.writeHead(200, { ...headers, 'Content-Type': 'application/octet-stream' }).end(Buffer.from(assets[url.pathname]));
    return;
  }
  if (site[url.pathname]) {
    const answer = structuredClone(site[url.pathname]);
    if (answer.status) answer.status.checked_at = Math.floor(Date.now() / 1000);
    res.writeHead(200, { ...headers, 'Content-Type': 'application/json' }).end(JSON.stringify(answer));
    return;
  }
  res.writeHead(403, headers).end();
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

function run(args) {
  const profile = mkdtempSync(join(tmpdir(), 'lumaris-chromium-'));
  const flags = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', '--hide-scrollbars', '--force-device-scale-factor=1', `--user-data-dir=${profile}`,
    '--window-size=1280,800', '--virtual-time-budget=4000', '--enable-unsafe-swiftshader', ...args];
  return new Promise((resolve, reject) => {
    execFile(chromium, flags, { maxBuffer: 64 * 1024 * 1024, timeout: 60000 }, (error, stdout) => {
      rmSync(profile, { recursive: true, force: true });
      if (error) reject(error); else resolve(stdout);
    });
  });
}

function textOf(dom, id) {
  const m = new RegExp(`id="${id}"[^>]*>([^<]*)<`).exec(dom);
  return m ? m[1].replace(/&amp;/g, '&').replace(/&nbsp;/g, '\u00a0').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"') : null;
}

function attrOf(dom, id, attr) {
  const tag = new RegExp(`<[^>]*id="${id}"[^>]*>`).exec(dom);
  if (!tag) return null;
  const m = new RegExp(`\\s${attr}(?:="([^"]*)")?[\\s>]`).exec(tag[0]);
  return m ? m[1] ?? '' : null;
}

function commands(dom) {
  const raw = textOf(dom, 'stub-log');
  return raw ? JSON.parse(raw) : [];
}

const screens = {
  signin(dom) {
    assert.match(dom, /<body[^>]*data-screen="login"/);
    assert.equal(textOf(dom, 'login-submit'), 'Sign in');
    const fields = commands(dom).filter((c) => c.cmd === 'auth.fields');
    assert.ok(fields.length >= 1, 'the page placed the native fields');
    const g = fields.at(-1);
    assert.equal(g.visible, '1');
    for (const k of ['uw', 'uh', 'pw', 'ph']) assert.ok(Number(g[k]) > 0, `${k} ${g[k]}`);
    assert.ok(Number(g.py) > Number(g.uy), 'the password field lies below the user field');
    assert.deepEqual(commands(dom).filter((c) => c.cmd === 'auth.focus').at(-1), { cmd: 'auth.focus', field: 'user' });
  },
  playbar(dom) {
    assert.match(dom, /<body[^>]*data-screen="app"/);
    assert.equal(textOf(dom, 'play-label'), 'Play');
    assert.equal(textOf(dom, 'play-sub'), 'As Aurelia');
    assert.equal(attrOf(dom, 'play', 'disabled'), null);
    assert.equal(textOf(dom, 'bar-title'), 'Ready');
    assert.equal(textOf(dom, 'bar-realm'), 'Realm online');
    assert.equal(textOf(dom, 'menu-name'), 'Aurelia');
    assert.equal(textOf(dom, 'portrait-message'), '3D preview · Drag to rotate · Scroll to zoom');
  },
  updatecenter(dom) {
    assert.notEqual(attrOf(dom, 'update-center', 'open'), null, 'the update center is open');
    assert.equal(textOf(dom, 'center-phase'), 'Update available · v2.4.0');
    assert.equal(textOf(dom, 'center-action'), 'Install update');
    assert.equal(textOf(dom, 'play-label'), 'Update');
  },
  library(dom) {
    assert.match(dom, /<body[^>]*data-view="library"/);
    assert.equal(attrOf(dom, 'lib-card', 'hidden'), null);
    assert.equal(textOf(dom, 'lib-status'), 'Ready on this PC');
    assert.equal(textOf(dom, 'lib-main'), 'Play game');
    assert.equal(textOf(dom, 'lib-count'), '1 game');
  },
  installation(dom) {
    assert.match(dom, /<body[^>]*data-view="installation"/);
    assert.equal(textOf(dom, 'inst-headline'), 'Downloading game files');
    assert.equal(textOf(dom, 'inst-detail'), 'File 3 of 7');
    assert.equal(textOf(dom, 'inst-percent'), '40%');
    assert.equal(textOf(dom, 'inst-count'), '314.6 MB of 786.4 MB');
    assert.equal(attrOf(dom, 'inst-pause', 'hidden'), null, 'pause is offered while downloading');
    assert.equal(textOf(dom, 'bar-title'), 'Downloading update · 40%');
  },
};

let failed = 0;
try {
  for (const [name, check] of Object.entries(screens)) {
    const url = `${origin}/_l/index.html?scenario=${name}`;
    try {
      const [dom] = await Promise.all([run(['--dump-dom', url]), run([`--screenshot=${join(artifacts, `${name}.png`)}`, url])]);
      assert.deepEqual(JSON.parse(textOf(dom, 'stub-errors')), [], 'the page ran without script errors');
      check(dom);
      console.log(`ok ${name}`);
    } catch (error) {
      failed += 1;
      console.log(`not ok ${name}: ${error.message}`);
    }
  }
} finally {
  server.close();
}
console.log(`screenshots in ${artifacts}`);
process.exit(failed ? 1 : 0);
