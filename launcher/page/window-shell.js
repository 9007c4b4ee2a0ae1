// Title-bar gestures of the frameless window. While the page engine does not handle the
// caption itself, blank parts of the title bar act as one: drag, double click and menu.
export function mountWindowShell(ctx) {
  const bar = document.getElementById('titlebar');
  if (!bar) return;
  const blank = (target) => !target.closest('button, a, input, select, [role="menu"], .account');
  let press = null;

  bar.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || ctx.state.windowState.nativeCaption || !blank(e.target)) return;
    press = { x: e.screenX, y: e.screenY };
  });
  bar.addEventListener('pointermove', (e) => {
    if (!press) return;
    if (Math.abs(e.screenX - press.x) + Math.abs(e.screenY - press.y) > 5) {
      press = null;
      ctx.send('win.drag', {});
    }
  });
  addEventListener('pointerup', () => { press = null; });
  bar.addEventListener('dblclick', (e) => {
    if (!ctx.state.windowState.nativeCaption && blank(e.target)) ctx.send('win.max', {});
  });
  bar.addEventListener('contextmenu', (e) => {
    if (ctx.state.windowState.nativeCaption || !blank(e.target)) return;
    e.preventDefault();
    ctx.send('win.menu', { pointer: true });
  });
}
