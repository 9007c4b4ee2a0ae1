// The native channel. Inside the launcher the page engine offers a message port: WebView2's
// `chrome.webview`, or WebKitGTK's script message handler "lumaris" (native-to-page messages then
// arrive through `lumarisReceive(message)`, the message passed as an argument, an object or its
// JSON text). Outside the launcher there is no channel and nothing is sent.

export function findChannel(scope = globalThis) {
  const webview = scope.chrome?.webview;
  if (webview && typeof webview.postMessage === 'function') {
    return {
      post: (message) => webview.postMessage(message),
      listen: (handler) => webview.addEventListener('message', (event) => handler(event.data)),
    };
  }
  const handler = scope.webkit?.messageHandlers?.lumaris;
  if (handler && typeof handler.postMessage === 'function') {
    return {
      post: (message) => handler.postMessage(message),
      listen: (receive) => { scope.lumarisReceive = receive; },
    };
  }
  return null;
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
