// The Realm home's discovery strip: the first nine Chronicle publications, one at a time, with
// auto-advance while the Realm home is shown, the page is visible and nothing holds it.
import { $, setText, setShown } from './dom.js';

export function createDiscover(ctx) {
  const { state } = ctx;
  let index = 0;
  let auto = true;
  let timer = 0;
  let held = false;
  let account = null;

  function records() {
    return (ctx.journal?.records || []).slice(0, 9);
  }

  function reducedMotion() {
    return !!globalThis.matchMedia?.('(prefers-reduced-motion: reduce)').matches;
  }

  function restart() {
    clearTimeout(timer);
    timer = 0;
    const running = auto && !held && !reducedMotion() && records().length >= 2 && state.screen === 'app'
      && state.currentView === 'home' && globalThis.document?.visibilityState === 'visible';
    if (running) timer = setTimeout(() => { index = (index + 1) % records().length; paint(); }, 8000);
  }

  function paint() {
    if (state.account !== account) { account = state.account; index = 0; auto = true; }
    const list = records();
    if (index >= list.length) index = 0;
    const r = list[index];
    if (r) {
      const date = Number.isFinite(r.when) ? new Date(r.when).toLocaleDateString([], { month: 'short', day: 'numeric', ...(new Date(r.when).getFullYear() !== new Date(ctx.now()).getFullYear() ? { year: 'numeric' } : {}) }) : '';
      const origin = r.source === 'cache' ? 'Saved on this PC' : r.source === 'last' ? 'Last received' : date;
      setText('discover-source', [r.pinned ? 'Pinned' : '', r.group === 'notes' ? `Patch notes${r.version ? ` · ${r.version}` : ''}` : r.category, origin].filter(Boolean).join(' · '));
      setText('discover-title', r.title);
      setText('discover-body', r.body || (r.group === 'notes' ? 'Read patch notes in Chronicle' : 'Open in Chronicle'));
      $('discover-feature')?.setAttribute('data-view', 'chronicle');
    } else {
      setText('discover-source', state.stale ? 'Realm report unavailable · Game library' : 'Game library');
      setText('discover-title', 'Lumaris');
      setText('discover-body', 'View your game, client edition and installation.');
      $('discover-feature')?.setAttribute('data-view', 'library');
    }
    setShown('discover-controls', list.length >= 2);
    setText('discover-position', list.length ? `${index + 1} / ${list.length}` : '');
    setShown('discover-auto', !reducedMotion());
    setText('discover-auto', auto ? 'Pause' : 'Auto-advance');
    restart();
  }

  function step(delta) {
    const n = records().length;
    if (!n) return;
    auto = false;
    index = (index + delta + n) % n;
    paint();
  }

  function mount() {
    const feature = $('discover-feature');
    if (!feature) return;
    for (const [type, value] of [['pointerenter', true], ['pointerleave', false], ['focusin', true], ['focusout', false]]) {
      feature.addEventListener(type, () => { held = value; restart(); });
    }
    document.addEventListener('visibilitychange', restart);
  }

  return { paint, mount, step, toggle() { auto = !auto; paint(); }, restart };
}
