// How often a controller's aim goes to the program: when the point changed, at most FPS times a
// second (the rate the program asks for), the controller pointing away once when it turns away.

import { aimText, awayText } from './protocol.js';

// While a button is held the program's menu-button hold is timed by the messages that arrive, so
// a still controller says where it points again this often.
export const kHeldRepeatMs = 200;

export class TAimPacer {
  constructor(controller, fps = 60) {
    this.controller = controller;
    this.setFps(fps);
    this.sent = undefined; // the last point sent, null for "pointing away", undefined for nothing yet
    this.sentAt = -Infinity;
    this.due = -Infinity;
  }

  setFps(fps) {
    this.interval = 1000 / Math.max(1, Math.min(1000, Number(fps) || 60));
  }

  // The text for this frame's point (null: the ray misses the monitor), or null to send nothing.
  // pNow in milliseconds; pHolding: a button is held.
  next(now, point, holding = false) {
    if (point === null) {
      if (this.sent !== null || (holding && now - this.sentAt >= kHeldRepeatMs)) return this.#sent(now, null);
      return null;
    }
    const changed = !this.sent || this.sent.x !== point.x || this.sent.y !== point.y;
    if (!changed && !(holding && now - this.sentAt >= kHeldRepeatMs)) return null;
    if (now < this.due) return null;
    // A frame rate that does not divide the update rate still averages it: a frame that comes
    // early counts, so two sends are a quarter of an interval apart at the least.
    this.due = Math.max(this.due, now - this.interval * 0.75) + this.interval;
    return this.#sent(now, point);
  }

  // The point now, whatever the rate: a press goes where the gun points at that moment.
  flush(now, point) {
    if (point === null ? this.sent === null : this.sent && this.sent.x === point.x && this.sent.y === point.y)
      return null;
    return this.#sent(now, point);
  }

  // The link was lost: the program knows nothing of this controller any more.
  forget() {
    this.sent = undefined;
    this.sentAt = -Infinity;
  }

  #sent(now, point) {
    this.sent = point && { x: point.x, y: point.y };
    this.sentAt = now;
    return point ? aimText(this.controller, point) : awayText(this.controller);
  }
}
