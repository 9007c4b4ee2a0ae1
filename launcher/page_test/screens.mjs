// Loads the launcher page in headless Chromium against a stub of the native side, with the
// page's proxied routes answered by the project's test site (lumaris-test-site, signed in as a
// player the way the launcher's proxy is), for the sign-in, the Realm home, Hero Hall, the
// Chronicle, the World view's agenda, the community chat, the play bar, the update center, the
// library and the installation view. Each screen is checked structurally from the page's DOM
// after it settled; screenshots are kept as artifacts in the folder given as the first
// argument. The second argument is the test site program.
import { createServer } from 'node:http';
import { execFile, spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname, extname, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';

const here = dirname(fileURLToPath(import.meta.url));
const pageDir = join(here, '..', 'page');
const artifacts = process.argv[2] || join(tmpdir(), 'lumaris-page-screens');
const siteProgram = process.argv[3] || '';
mkdirSync(artifacts, { recursive: true });

const chromium = ['/usr/bin/chromium', '/usr/bin/chromium-browser', '/usr/bin/google-chrome'].find((p) => existsSync(p));
if (!chromium) {
  console.log('chromium is not installed');
  process.exit(77);
}
if (!existsSync(siteProgram)) {
  console.log(`the test site program is missing: ${siteProgram || '(not given)'}`);
  process.exit(1);
}

// The test site, with a player whose roster leads with a hero of her own name and one whose
// display name (and first hero) is 130 characters long.
const longName = 'Seraphine of the Ninefold Lantern Court, Warden of the Ashen Wastes and Keeper of the Moonsilver Vaults beneath Orveth Keep';
const site = spawn(siteProgram, ['--lifetime', '600000', '--user', 'aurelia:lantern pass::player:Aurelia',
  '--user', `seraphine:lantern pass::player:${longName.padEnd(130, '.')}`], { stdio: ['ignore', 'pipe', 'inherit'] });
// The site never outlives this script, however it ends (it holds the test runner's output).
process.on('exit', () => site.kill());
const siteUrl = await new Promise((resolve, reject) => {
  createInterface({ input: site.stdout }).once('line', (line) => resolve(line.replace(/^site /, '')));
  site.once('exit', () => reject(new Error('the test site ended')));
});
async function signIn(username) {
  const answer = await fetch(`${siteUrl}/api/launcher/login`, { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username, password: 'lantern pass', remember: false }) });
  return (await answer.json()).session;
}
const sessions = { aurelia: await signIn('aurelia'), seraphine: await signIn('seraphine') };

// The launcher's proxy: the account routes carry the session, the rest goes without it; every
// answer says nosniff.
async function proxy(url, res, account) {
  const headers = url.pathname === '/api/launcher/me' || url.pathname === '/api/launcher/roster'
    ? { 'X-Launcher-Session': sessions[account] } : {};
  try {
    const answer = await fetch(`${siteUrl}${url.pathname}`, { headers, redirect: 'manual' });
    const body = Buffer.from(await answer.arrayBuffer());
    res.writeHead(answer.status, { 'Content-Type': answer.headers.get('content-type') || 'application/octet-stream',
      'Cache-Control': 'no-store', 'X-Content-Type-Options': 'nosniff' }).end(body);
  } catch {
    res.writeHead(502, { 'Content-Type': 'application/json' }).end('{"error":"offline"}');
  }
}

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8', '.svg': 'image/svg+xml', '.woff2': 'font/woff2' };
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
  // The page's requests carry no account; the scenario that shows the long name signs in as
  // its player (the page's Referer names the scenario).
  const account = /scenario=longname/.test(req.headers.referer || '') ? 'seraphine' : 'aurelia';
  proxy(url, res, account);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const leftProfiles = new Set();
function removeProfile(profile) {
  try {
    rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    leftProfiles.delete(profile);
  } catch {
    leftProfiles.add(profile);
  }
}

function run(args) {
  const profile = mkdtempSync(join(tmpdir(), 'lumaris-chromium-'));
  const flags = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', '--hide-scrollbars', '--force-device-scale-factor=1', `--user-data-dir=${profile}`,
    '--virtual-time-budget=4000', '--enable-unsafe-swiftshader', ...args];
  return new Promise((resolve, reject) => {
    execFile(chromium, flags, { maxBuffer: 64 * 1024 * 1024, timeout: 60000 }, (error, stdout) => {
      // Chromium's helpers may still write into the profile after it ended (the code screen's
      // submitted form): a profile that will not go yet is removed again at the end.
      removeProfile(profile);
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

function probeOf(dom) {
  const raw = textOf(dom, 'stub-probe');
  return raw ? JSON.parse(raw) : null;
}

// The lines an item shows (innerText keeps the layout's breaks), trimmed, empty ones dropped.
const lines = (text) => text.split('\n').map((l) => l.trim()).filter(Boolean);

// The page draws on its own artwork, and the hero's preview fills its area: the arch behind it
// and the drawn canvas run the height of the view.
function previewFills(dom) {
  const { artwork, boxes, viewport } = probeOf(dom);
  assert.match(artwork.backdrop, /art-realm\.svg/, 'the backdrop is the page\'s own picture');
  assert.match(artwork.stage, /portrait-stage\.svg/, 'the preview stands in its own arch');
  assert.equal(textOf(dom, 'portrait-message'), '3D preview · Drag to rotate · Scroll to zoom');
  assert.ok(boxes.portrait.height >= 0.75 * (viewport.height - 44 - 96), `the preview area runs the view's height: ${boxes.portrait.height}`);
  assert.ok(boxes['portrait-canvas'].height >= boxes.portrait.height - 40, `the drawn hero fills the area: ${boxes['portrait-canvas'].height}`);
}

// ONLY_SCREEN=<name> looks at one screen only (while working on it).
const only = process.env.ONLY_SCREEN;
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
  home(dom) {
    assert.match(dom, /<body[^>]*data-view="home"/);
    assert.equal(textOf(dom, 'home-title'), 'Aurelia');
    assert.equal(textOf(dom, 'home-online'), '1,284');
    assert.equal(textOf(dom, 'bar-realm'), 'Realm online');
    assert.deepEqual(probeOf(dom).fonts, ['Lumaris Display', 'Lumaris Mono', 'Lumaris UI'], 'the page draws with its own fonts');
    const news = probeOf(dom).text.homeNews;
    assert.equal(news.length, 3);
    assert.ok(lines(news[0]).includes('Harvest festival returns'), `the title is a line of its own: ${JSON.stringify(news[0])}`);
    previewFills(dom);
  },
  // In safe mode no model loads: the arch still fills the preview area, the message under it.
  safemode(dom) {
    assert.match(dom, /<body[^>]*data-view="home"/);
    const { artwork, boxes, viewport } = probeOf(dom);
    assert.match(artwork.stage, /portrait-stage\.svg/);
    assert.equal(textOf(dom, 'portrait-message'), '3D preview paused in safe mode');
    assert.ok(boxes.portrait.height >= 0.75 * (viewport.height - 44 - 96), `the preview area runs the view's height: ${boxes.portrait.height}`);
    assert.ok(boxes['portrait-message'].top >= boxes.portrait.bottom - 40, 'the message sits under the arch');
  },
  heroes(dom) {
    assert.match(dom, /<body[^>]*data-view="heroes"/);
    assert.match(textOf(dom, 'heroes-count') ?? '', /^2 characters$/);
    assert.match(dom, /Brannoc/);
    previewFills(dom);
  },
  news(dom) {
    assert.match(dom, /<body[^>]*data-view="chronicle"/);
    assert.equal(textOf(dom, 'chronicle-count'), '4 dispatches');
    assert.equal(textOf(dom, 'chronicle-detail-title'), 'Harvest festival returns');
    const rows = probeOf(dom).text.chronicle;
    assert.ok(lines(rows[0]).includes('Harvest festival returns'), `the title is a line of its own: ${JSON.stringify(rows[0])}`);
  },
  agenda(dom) {
    assert.match(dom, /<body[^>]*data-view="world"/);
    assert.equal(attrOf(dom, 'world-agenda', 'hidden'), null, 'the agenda is shown');
    assert.match(textOf(dom, 'agenda-status') ?? '', /^Last received /);
    const events = probeOf(dom).text.agenda;
    const parade = events.find((e) => e.includes('Lantern parade'));
    assert.ok(parade && lines(parade).includes('Lantern parade'), `the title is a line of its own: ${JSON.stringify(events)}`);
  },
  chat(dom) {
    assert.notEqual(attrOf(dom, 'drawer', 'open'), null, 'the drawer is open');
    assert.match(textOf(dom, 'chat-status') ?? '', /^Checked /);
    assert.match(dom, /Selling moonsilver ingots/);
    assert.match(dom, /Raid forming at the west gate!/);
    assert.doesNotMatch(dom, /Anyone for the catacombs\?/, 'the reader\'s own line is left out');
    assert.doesNotMatch(dom, /Meet you at the fountain/, 'a whisper is left out');
    const rows = probeOf(dom).text.chat;
    const trade = rows.find((r) => r.includes('moonsilver'));
    assert.doesNotMatch(trade, /CorvinTrade|Trade[A-Z][a-z]{2} \d/, `the name, channel and time are apart: ${JSON.stringify(trade)}`);
    assert.ok(lines(trade).includes('Selling moonsilver ingots, whisper me.'), JSON.stringify(trade));
  },
  code(dom) {
    assert.match(dom, /<body[^>]*data-screen="login"/);
    assert.equal(attrOf(dom, 'login-form', 'data-step'), 'code');
    const { shown } = probeOf(dom);
    assert.deepEqual([shown['code-row'], shown['password-frame'], shown['password-label'], shown['login-reveal']], [true, false, false, false]);
    const fields = commands(dom).filter((c) => c.cmd === 'auth.fields').at(-1);
    assert.equal(fields.ph, '0', 'the native password field hides with its anchor');
    assert.notEqual(fields.uh, '0');
  },
  banned(dom) {
    assert.match(dom, /<body[^>]*data-screen="banned"/);
    assert.equal(textOf(dom, 'banned-reason'), 'Cheating tools were found.');
    assert.match(probeOf(dom).text.banned, /^Banned since \S/);
  },
  longname(dom) {
    assert.match(dom, /<body[^>]*data-view="home"/);
    const { boxes, viewport } = probeOf(dom);
    assert.ok(viewport.scrollWidth <= viewport.width, 'nothing runs past the window edge');
    for (const id of ['menu-name', 'play-sub', 'home-title']) {
      assert.ok(boxes[id].scrollWidth > boxes[id].clientWidth, `${id} is cut with an ellipsis`);
      assert.ok(boxes[id].right <= viewport.width, `${id} stays inside the window`);
    }
    assert.ok(boxes['play-sub'].right <= boxes.play.right && boxes['play-sub'].left >= boxes.play.left, 'the name stays on the Play button');
    assert.ok(boxes['account-menu'].right <= viewport.width - 100, 'the window buttons keep their place');
  },
  forge(dom) {
    assert.match(dom, /<body[^>]*data-view="forge"/);
    const { boxes, footer } = probeOf(dom);
    for (const id of ['forge-autoUpdate', 'forge-channel']) assert.ok(boxes[id].bottom <= footer, `${id} is above the save bar`);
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
    assert.equal(textOf(dom, 'lib-title'), 'Lumaris');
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
    assert.equal(probeOf(dom).text.instProgress, '40% · 314.6 MB of 786.4 MB');
    assert.equal(attrOf(dom, 'inst-pause', 'hidden'), null, 'pause is offered while downloading');
    assert.equal(textOf(dom, 'bar-title'), 'Downloading update · 40%');
  },
};

let failed = 0;
try {
  for (const [name, check] of Object.entries(screens)) {
    if (only && name !== only) continue;
    const url = `${origin}/_l/index.html?scenario=${name}`;
    try {
      // Forge is looked at in a small window, where its save bar and the rows meet.
      const size = `--window-size=${name === 'forge' ? '800,520' : '1280,800'}`;
      // One browser both dumps the settled document and takes its screenshot: a start of
      // Chromium costs more than the screen it loads.
      const load = () => run([size, '--dump-dom', `--screenshot=${join(artifacts, `${name}.png`)}`, url]);
      let dom = await load();
      // Headless Chromium now and then ends a dump without writing the document, or (on a busy
      // machine) before the page's scripts have run: up to three more times.
      for (let again = 0; again < 3 && (!dom.trim() || textOf(dom, 'stub-errors') === null); again += 1) {
        dom = await load();
      }
      assert.deepEqual(JSON.parse(textOf(dom, 'stub-errors')), [], 'the page ran without script errors');
      // A title attribute makes the web engine draw a native tooltip over the page's own.
      const titled = dom.match(/<[a-z][a-z0-9-]*\s[^>]*\stitle="[^"]*"/g) || [];
      assert.deepEqual(titled, [], 'no element carries a title attribute');
      check(dom);
      console.log(`ok ${name}`);
    } catch (error) {
      failed += 1;
      console.log(`not ok ${name}: ${error.message}`);
    }
  }
} finally {
  server.close();
  site.kill();
  for (const profile of [...leftProfiles]) removeProfile(profile);
}
console.log(`screenshots in ${artifacts}`);
process.exit(failed ? 1 : 0);
