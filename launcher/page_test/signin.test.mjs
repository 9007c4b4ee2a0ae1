import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fieldGeometry } from '../page/signin-fields.js';
import { makePage, baseHello, flush } from './harness.mjs';

test('a field half out of the form pane is reported with height 0; the other keeps its height', () => {
  const pane = { left: 800, top: 44, width: 440, height: 600 };
  const g = fieldGeometry({ width: 1280.4, height: 800 }, pane,
    { left: 832.6, top: 30, width: 376, height: 40 }, { left: 832.6, top: 120.5, width: 376, height: 40 });
  assert.deepEqual(g, { visible: '1', vw: '1280', vh: '800', ux: '833', uy: '30', uw: '376', uh: '0', px: '833', py: '121', pw: '376', ph: '40' });
});

async function atLogin() {
  const t = makePage();
  t.receive(baseHello({ hasSession: false }));
  await flush();
  assert.equal(t.state.screen, 'login');
  t.clearSent();
  return t;
}

test('the password step sends the sign-in with the remember choice and shows busy', async () => {
  const t = await atLogin();
  const signin = t.page.ctx.signin;
  assert.equal(signin.submit(), true);
  assert.deepEqual(t.commands('auth.signin'), [{ cmd: 'auth.signin', remember: true }]);
  assert.equal(signin.submit(), false, 'busy until the answer');
  t.receive({ type: 'auth', state: 'error', field: 'password', message: 'Wrong password.' });
  assert.equal(signin.form.busy, false);
  assert.equal(signin.submit(), true);
});

test('the code step lays out the native code field and submits without the code', async () => {
  const t = await atLogin();
  const signin = t.page.ctx.signin;
  t.receive({ type: 'auth', state: 'two-factor', message: 'Enter your code.' });
  assert.equal(signin.form.step, 'code');
  assert.deepEqual(t.commands('auth.focus').at(-1), { cmd: 'auth.focus', field: 'code' });
  assert.equal(signin.submit(), true);
  // The launcher reads its own field: the page has no code to send.
  assert.deepEqual(t.commands('auth.code'), [{ cmd: 'auth.code' }]);
  assert.equal(signin.submit(), false, 'busy until the answer');
  // A code error keeps the code step with the focus in the code field; any other error
  // returns to the password step.
  t.clearSent();
  t.receive({ type: 'auth', state: 'error', step: 'code', message: 'Wrong code.' });
  assert.equal(signin.form.step, 'code');
  assert.deepEqual(t.commands('auth.focus'), [{ cmd: 'auth.focus', field: 'code' }]);
  t.receive({ type: 'auth', state: 'error', message: 'Too many attempts.' });
  assert.equal(signin.form.step, 'password');
});

test('a focus request names the launcher\'s last count of the player\'s moves between the fields', async () => {
  const t = await atLogin();
  const signin = t.page.ctx.signin;
  t.receive({ type: 'auth', state: 'error', field: 'user', message: 'Unknown user.' });
  assert.deepEqual(t.commands('auth.focus').at(-1), { cmd: 'auth.focus', field: 'user' }, 'none heard yet');
  t.receive({ type: 'auth.field.focus', field: 'password', moves: 4 });
  t.receive({ type: 'auth.field.focus', field: '' });
  signin.submit();
  t.receive({ type: 'auth', state: 'two-factor' });
  assert.deepEqual(t.commands('auth.focus').at(-1), { cmd: 'auth.focus', field: 'code', seen: '4' });
});

test('the code box is reported only when given', () => {
  const pane = { left: 800, top: 44, width: 440, height: 600 };
  const box = (top) => ({ left: 832, top, width: 376, height: 40 });
  const hidden = { left: 0, top: 0, width: 0, height: 0 };
  assert.equal('cx' in fieldGeometry({ width: 1280, height: 800 }, pane, box(100), box(200), null), false);
  const g = fieldGeometry({ width: 1280, height: 800 }, pane, box(100), hidden, box(300));
  assert.deepEqual([g.ph, g.cx, g.cy, g.cw, g.ch], ['0', '832', '300', '376', '40']);
});

test('signed in opens the launcher; a session that cannot be kept is said so', async () => {
  const t = await atLogin();
  t.receive({ type: 'auth', state: 'signed-in', remembered: false });
  await flush();
  assert.equal(t.state.screen, 'app');
  assert.equal(t.state.account.display_name, 'Ana');
  assert.equal(t.page.ctx.shell.shown.at(-1).title, 'Signed in for this visit');
  assert.deepEqual(t.commands('patch'), [{ cmd: 'patch', mode: 'check' }]);
  assert.deepEqual(t.commands('auth.fields'), [{ cmd: 'auth.fields', visible: '0' }], 'leaving the login screen hides the native fields');
});

test('site refusals: banned PC, expired session, refused account, unreachable site', async () => {
  const cases = [
    [{ ok: false, status: 403, data: { error: 'pc_banned', reason: 'Cheating', since: '2026-01-01' } }, 'banned', null],
    [{ ok: false, status: 401, data: { error: 'expired' } }, 'login', 'Your sign-in expired. Sign in again.'],
    [{ ok: false, status: 403, data: { error: 'forbidden' } }, 'login', 'Your account could not access the realm. Contact support.'],
    [{ ok: false, status: 0, data: null }, 'login', null],
  ];
  for (const [answer, screen] of cases) {
    const t = makePage({ routes: { '/api/launcher/me': answer } });
    t.receive(baseHello({ hasSession: true }));
    await flush();
    assert.equal(t.state.screen, screen, JSON.stringify(answer));
    assert.equal(t.state.account, null);
    assert.equal(t.commands('session.clear').length, answer.status === 0 ? 0 : 1, 'an unreachable site leaves the held session alone');
  }
});

test('a navigate message while signed out is kept and honoured after sign-in', async () => {
  const t = await atLogin();
  t.receive({ type: 'navigate', view: 'forge' });
  assert.equal(t.state.screen, 'login');
  t.receive({ type: 'navigate', view: 'nowhere' });
  t.receive({ type: 'auth', state: 'signed-in', remembered: true });
  await flush();
  assert.equal(t.state.currentView, 'forge');
  assert.deepEqual(t.commands('config.get'), [{ cmd: 'config.get' }]);
});

test('sign-out clears the account and sends session.clear', async () => {
  const t = makePage();
  t.receive(baseHello());
  await flush();
  t.page.ctx.shell.notice('Hello', 'there', 'info', 'world', 'world');
  t.page.signOut('');
  assert.equal(t.state.screen, 'login');
  assert.equal(t.state.account, null);
  assert.equal(t.page.ctx.shell.notices.list.length, 0);
  assert.deepEqual(t.commands('session.clear'), [{ cmd: 'session.clear' }]);
});

test('typing again clears the error of the last attempt', async () => {
  const t = await atLogin();
  const signin = t.page.ctx.signin;
  signin.submit();
  t.receive({ type: 'auth.edited', field: 'password' }); // the native side empties the field when it sends
  t.receive({ type: 'auth', state: 'error', field: 'password', error: 'credentials', message: 'Check your username and password and try again.' });
  assert.equal(signin.form.error, 'Check your username and password and try again.');
  t.receive({ type: 'auth.edited', field: 'password' });
  assert.equal(signin.form.error, '');
});

test('a hidden anchor hides its native field', () => {
  const pane = { left: 800, top: 0, width: 440, height: 600 };
  const g = fieldGeometry({ width: 1280, height: 800 }, pane, { left: 832, top: 120, width: 376, height: 40 }, { left: 0, top: 0, width: 0, height: 0 });
  assert.equal(g.uh, '40');
  assert.equal(g.ph, '0');
});
