// The sign-in form. The user name, the password and the two-factor code are native edit
// controls that the launcher lays over anchors of this form; the page reports where the
// anchors are, which field has focus and when to submit. The page never holds any of them.
import { $, setText, setShown, setDisabled, setData } from './dom.js';
import { text } from './messages.js';

// The geometry record of "auth.fields". Rectangles are {left, top, width, height} in page pixels;
// a field that is not wholly inside the scrolling pane gets height "0" so the native side hides
// just that control and keeps what was typed. The code box is reported only when given (the
// code step): without it the native code field hides.
export function fieldGeometry(view, pane, user, password, code) {
  const record = { visible: '1', vw: String(Math.round(view.width)), vh: String(Math.round(view.height)) };
  const put = (prefix, r) => {
    // A hidden anchor (the password at the code step) has no box: its field hides too.
    const inside = r.width > 0 && r.height > 0 && r.top >= pane.top && r.top + r.height <= pane.top + pane.height;
    record[`${prefix}x`] = String(Math.round(r.left));
    record[`${prefix}y`] = String(Math.round(r.top));
    record[`${prefix}w`] = String(Math.round(r.width));
    record[`${prefix}h`] = inside ? String(Math.round(r.height)) : '0';
  };
  put('u', user);
  put('p', password);
  if (code) put('c', code);
  return record;
}

export function createSignIn(ctx) {
  const { state } = ctx;
  // moves: the launcher's count of the player's own moves between the fields, from its last focus
  // report; each focus request names it, so that a request the player outran is dropped.
  const form = { step: 'password', busy: false, lastGeometry: null, frame: 0, active: false, error: '', moves: null };
  const introDefault = 'Sign in with your Lumaris account.';

  function rectOf(el) {
    const r = el.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  }

  function place() {
    form.frame = 0;
    if (!form.active) return;
    const pane = $('login-pane');
    const user = $('user-anchor');
    const password = $('password-anchor');
    const code = $('code-anchor');
    if (!pane || !user || !password) return;
    const record = fieldGeometry({ width: innerWidth, height: innerHeight }, rectOf(pane), rectOf(user), rectOf(password),
      form.step === 'code' && code ? rectOf(code) : null);
    const json = JSON.stringify(record);
    if (json === form.lastGeometry) return;
    form.lastGeometry = json;
    ctx.send('auth.fields', record);
  }

  function schedule() {
    if (!form.active || form.frame || !globalThis.document) return;
    form.frame = requestAnimationFrame(place);
  }

  function focusField(field) {
    place();
    ctx.send('auth.focus', form.moves === null ? { field } : { field, seen: String(form.moves) });
  }

  function paint() {
    setDisabled('login-submit', form.busy);
    setDisabled('login-reveal', form.busy);
    const label = form.step === 'code' ? (form.busy ? 'Verifying…' : 'Verify code') : (form.busy ? 'Signing in…' : 'Sign in');
    setText('login-submit', label);
    setShown('code-row', form.step === 'code');
    setShown('login-back', form.step === 'code');
    setData('login-form', 'step', form.step);
  }

  function setError(message) {
    form.error = message || '';
    setText('login-error', form.error);
  }

  // The player typed into a native field: an error about the last attempt no longer applies.
  function onEdited(msg) {
    if (form.busy || !form.error) return;
    setError('');
    mark(msg.field === 'user' || msg.field === 'code' ? msg.field : 'password', 'invalid', false);
  }

  function mark(field, name, on) {
    setData(field === 'user' ? 'user-frame' : field === 'password' ? 'password-frame' : 'code-frame', name, on ? '1' : null);
  }

  function clearMarks() {
    for (const f of ['user', 'password', 'code']) { mark(f, 'focused', false); mark(f, 'invalid', false); }
  }

  function submit() {
    if (state.screen !== 'login' || form.busy) return false;
    setError('');
    if (form.step === 'code') {
      // The launcher reads the code from its own field and answers a blank one itself.
      mark('code', 'invalid', false);
      form.busy = true;
      paint();
      ctx.send('auth.code', {});
      return true;
    }
    clearMarks();
    form.busy = true;
    paint();
    const remember = $('login-remember');
    ctx.send('auth.signin', { remember: remember ? remember.checked : true });
    return true;
  }

  function enterCode(message) {
    form.step = 'code';
    setText('login-intro', message || 'Enter the code from your authenticator app.');
    form.busy = false;
    setError('');
    clearMarks();
    paint();
    form.lastGeometry = null;
    focusField('code');
  }

  function leaveCode() {
    form.step = 'password';
    setText('login-intro', introDefault);
    paint();
    form.lastGeometry = null;
    place();
  }

  function backToPassword() {
    ctx.send('auth.code.cancel', {});
    leaveCode();
    setError('');
    focusField('password');
  }

  function onAuth(msg) {
    form.busy = false;
    paint();
    switch (msg.state) {
      case 'signed-out':
        if (state.hello) state.hello.rememberedSession = false;
        return;
      case 'signed-in': {
        if (state.hello) state.hello.rememberedSession = msg.remembered === true;
        const remember = $('login-remember');
        if ((remember ? remember.checked : true) && msg.remembered !== true) {
          ctx.toast('Signed in for this visit', 'The session could not be saved for your user account.', 'warn');
        }
        ctx.resume();
        return;
      }
      case 'two-factor':
        enterCode(msg.message);
        return;
      default:
        break;
    }
    if (msg.error === 'pc_banned') { ctx.showBanned(msg.reason, msg.since); return; }
    if (msg.step === 'code' && form.step === 'code') {
      setError(msg.message || '');
      mark('code', 'invalid', true);
      focusField('code');
      return;
    }
    if (form.step === 'code') leaveCode();
    setError(msg.state === 'cancelled' ? '' : msg.message || '');
    if (msg.field === 'user' || msg.field === 'password') mark(msg.field, 'invalid', true);
    focusField(msg.field === 'user' ? 'user' : 'password');
  }

  function onFieldFocus(msg) {
    if (Number.isSafeInteger(msg.moves) && msg.moves >= 0) form.moves = msg.moves;
    mark('user', 'focused', msg.field === 'user');
    mark('password', 'focused', msg.field === 'password');
    mark('code', 'focused', msg.field === 'code');
  }

  function onRevealed(msg) {
    const button = $('login-reveal');
    const on = msg.on === true;
    if (button) button.setAttribute('aria-pressed', on ? 'true' : 'false');
    setText('login-reveal', text(on ? 'hidePassword' : 'showPassword'));
  }

  function onCaps(msg) {
    setShown('login-caps', msg.on === true);
  }

  function onTab(msg) {
    if (msg.direction === 'after') $('login-remember')?.focus();
    else if (msg.direction === 'before') $('login-world')?.focus();
  }

  function reveal() {
    const button = $('login-reveal');
    const pressed = button?.getAttribute('aria-pressed') === 'true';
    ctx.send('auth.reveal', { show: pressed ? 'false' : 'true' });
  }

  // The login screen was entered or left.
  function setActive(active) {
    if (active === form.active) return;
    form.active = active;
    if (active) {
      form.lastGeometry = null;
      place();
      focusField('user');
      schedule();
    } else {
      if (form.frame) globalThis.cancelAnimationFrame?.(form.frame);
      form.frame = 0;
      if (form.step === 'code') leaveCode();
      setError('');
      clearMarks();
      mark('code', 'invalid', false);
      ctx.send('auth.fields', { visible: '0' });
    }
  }

  function mount() {
    if (!globalThis.document) return;
    $('login-form')?.addEventListener('submit', (e) => { e.preventDefault(); submit(); });
    $('login-reveal')?.addEventListener('click', reveal);
    $('login-back')?.addEventListener('click', backToPassword);
    for (const [frame, field] of [['user-frame', 'user'], ['password-frame', 'password'], ['code-frame', 'code']]) {
      const el = $(frame);
      el?.addEventListener('mousedown', (e) => { e.preventDefault(); focusField(field); });
      el?.addEventListener('focus', () => focusField(field));
    }
    for (const [label, field] of [['user-label', 'user'], ['password-label', 'password'], ['code-label', 'code']]) {
      $(label)?.addEventListener('click', (e) => { e.preventDefault(); focusField(field); });
    }
    const observer = new ResizeObserver(schedule);
    for (const id of ['login-form', 'login-pane', 'user-anchor', 'password-anchor', 'code-anchor']) { const el = $(id); if (el) observer.observe(el); }
    $('login-pane')?.addEventListener('scroll', schedule, { passive: true });
    addEventListener('resize', schedule);
    document.fonts?.ready.then(schedule);
    paint();
  }

  return { mount, submit, onAuth, onEdited, onFieldFocus, onRevealed, onCaps, onTab, setActive, setError, paint, get form() { return form; } };
}
