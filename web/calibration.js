// Where the monitor is: taken at a grip press that the program answers with its calibration
// gesture ({"mt": 2 }, sent while its overlay shows), or, before the first calibration, at a
// grip press nobody answered (a program without an overlay). Kept in the page's storage for the
// next start.

import { calibrate, monitorFrom } from './geometry.js';

// How long a grip press waits for the program's answer before it calibrates by itself.
export const kAnswerMs = 300;
// How long after the press an answer still belongs to it (a slow Wi-Fi).
const kAnswerLateMs = 1500;
const kStorageKey = 'vexlaron.monitor';

export class TCalibration {
  constructor(storage = null) {
    this.storage = storage;
    this.monitor = null;
    this.press = null; // the grip press waiting for an answer: {at, ray}
    try {
      this.monitor = monitorFrom(JSON.parse(storage?.getItem(kStorageKey) ?? 'null'));
    } catch {
      this.monitor = null;
    }
  }

  gripPressed(now, ray) {
    if (ray) this.press = { at: now, ray };
  }

  // The program's calibration gesture came: the monitor is where the last grip press aimed.
  answered(now, calibDist) {
    if (!this.press || now - this.press.at > kAnswerLateMs) return false;
    const ray = this.press.ray;
    this.press = null;
    return this.#take(ray, calibDist);
  }

  // Each frame: a first calibration from a press that got no answer in time.
  tick(now, calibDist) {
    if (this.monitor || !this.press || now - this.press.at < kAnswerMs) return false;
    const ray = this.press.ray;
    this.press = null;
    return this.#take(ray, calibDist);
  }

  #take(ray, calibDist) {
    const monitor = calibrate(ray, calibDist);
    if (!monitor) return false;
    this.monitor = monitor;
    try {
      this.storage?.setItem(kStorageKey, JSON.stringify(monitor));
    } catch {
      // A browser without storage calibrates at every start.
    }
    return true;
  }
}
