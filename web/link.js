// The page's one WebSocket to the program, for both controllers: opened again by itself, after a
// short pause that grows, when the program restarts or the Wi-Fi drops.

export const kFirstPauseMs = 250;
export const kLongestPauseMs = 4000;

export class TLink {
  // handlers: open(), close(), message(text); open makes the socket (a test's stand-in).
  constructor(url, handlers, open = (u) => new WebSocket(u), timers = globalThis) {
    this.url = url;
    this.handlers = handlers;
    this.open = open;
    this.timers = timers;
    this.socket = null;
    this.pause = kFirstPauseMs;
    this.stopped = false;
    this.retry = null;
  }

  start() {
    this.stopped = false;
    if (!this.socket && !this.retry) this.#connect();
  }

  stop() {
    this.stopped = true;
    if (this.retry) this.timers.clearTimeout(this.retry);
    this.retry = null;
    const socket = this.socket;
    this.socket = null;
    if (socket) {
      socket.onclose = socket.onmessage = socket.onopen = socket.onerror = null;
      socket.close();
    }
  }

  connected() {
    return this.socket?.readyState === 1;
  }

  send(text) {
    if (!this.connected()) return false;
    this.socket.send(text);
    return true;
  }

  // A link that still looks open but carries nothing (a Wi-Fi gone without a word): closed now
  // and opened again.
  reopen() {
    if (this.socket) this.socket.close();
  }

  #connect() {
    this.retry = null;
    let socket;
    try {
      socket = this.open(this.url);
    } catch {
      this.#again();
      return;
    }
    this.socket = socket;
    socket.onopen = () => {
      this.pause = kFirstPauseMs;
      this.handlers.open?.();
    };
    socket.onmessage = (event) => {
      if (typeof event.data === 'string') this.handlers.message?.(event.data);
    };
    socket.onclose = () => {
      if (this.socket !== socket) return;
      this.socket = null;
      this.handlers.close?.();
      this.#again();
    };
  }

  #again() {
    if (this.stopped || this.retry) return;
    this.retry = this.timers.setTimeout(() => this.#connect(), this.pause);
    this.pause = Math.min(this.pause * 2, kLongestPauseMs);
  }
}
