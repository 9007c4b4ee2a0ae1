// The native channel: the page engine's WebView2-shaped `chrome.webview` (the launcher's page
// host provides the same object over WebKitGTK). Messages from the native side arrive as
// message events whose data is the parsed object (or its JSON text). Outside the launcher there
// is no channel and nothing is sent.

export function findChannel(scope = globalThis) {
  const webview = scope.chrome?.webview;
  if (!webview || typeof webview.postMessage !== 'function' || typeof webview.addEventListener !== 'function') return null;
  return {
    post: (message) => webview.postMessage(message),
    listen: (handler) => webview.addEventListener('message', (event) => handler(event.data)),
  };
}

// A received message as an object with a text `type`, or null.
export function readMessage(data) {
  let message = data;
  if (typeof data === 'string') {
    try { message = JSON.parse(data); } catch { return null; }
  }
  if (!message || typeof message !== 'object' || Array.isArray(message) || typeof message.type !== 'string') return null;
  return message;
}

export function createBridge(scope = globalThis) {
  const channel = findChannel(scope);
  return {
    available: !!channel,
    send(cmd, fields = {}) {
      if (!channel) return false;
      channel.post({ cmd, ...fields });
      return true;
    },
    listen(handler) {
      if (!channel) return;
      channel.listen((data) => {
        const message = readMessage(data);
        if (message) handler(message);
      });
    },
  };
}
