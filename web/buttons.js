// A controller's buttons as the program numbers them, from the WebXR gamepad's standard layout
// (xr-standard: 0 trigger, 1 squeeze, 3 thumbstick press, 4 A or X, 5 B or Y; axes 2 and 3 the
// thumbstick), and the press and release texts they make.

import { pressText, releaseText } from './protocol.js';

export const kTrigger = 1;
export const kGrip = 2;
// [the gamepad's button, the program's number]
const kButtons = [[0, kTrigger], [1, kGrip], [4, 3], [5, 4], [3, 5]];
// The stick pushed past half: [axis, sign, number]. Up is negative on the gamepad's y axis.
const kStick = [[3, -1, 6], [3, 1, 7], [2, -1, 8], [2, 1, 9]];
const kStickOn = 0.5;
const kStickOff = 0.4; // a stick held near half does not chatter

// The program's numbers of what is held on pGamepad now; pWas is what was held a frame before
// (the stick's directions keep their state until they fall back under kStickOff).
export function heldButtons(gamepad, was = new Set()) {
  const held = new Set();
  if (!gamepad) return held;
  for (const [index, number] of kButtons) if (gamepad.buttons[index]?.pressed) held.add(number);
  for (const [axis, sign, number] of kStick) {
    const value = sign * (gamepad.axes[axis] ?? 0);
    if (value > (was.has(number) ? kStickOff : kStickOn)) held.add(number);
  }
  return held;
}

export class TButtons {
  constructor(controller) {
    this.controller = controller;
    this.pressed = new Map(); // number → it was pressed on the monitor
    this.latched = new Set(); // held when the link was lost: they count again once let go
    this.held = new Set();
  }

  // What changed since the last frame, as texts to send in order: each release as its press was
  // made, on or off the monitor, wherever the ray is now; each new press as the ray is now.
  update(held, onScreen) {
    const texts = [], pressed = [];
    for (const number of this.latched) if (!held.has(number)) this.latched.delete(number);
    for (const [number, wasOnScreen] of this.pressed)
      if (!held.has(number)) {
        this.pressed.delete(number);
        texts.push(releaseText(this.controller, number, wasOnScreen));
      }
    for (const number of held)
      if (!this.pressed.has(number) && !this.latched.has(number)) {
        this.pressed.set(number, onScreen);
        texts.push(pressText(this.controller, number, onScreen));
        pressed.push(number);
      }
    this.held = held;
    return { texts, pressed };
  }

  // Every press let go: the session ended, the page was hidden.
  releaseAll() {
    const texts = [...this.pressed].map(([number, onScreen]) => releaseText(this.controller, number, onScreen));
    this.latched = new Set([...this.latched, ...this.pressed.keys()]);
    this.pressed.clear();
    return texts;
  }

  // The link dropped, and the program let go of this controller's presses itself: nothing to
  // send, and what is still held waits to be let go.
  forget() {
    this.releaseAll();
  }

  // A frame without a link: what is held now counts only once it was let go.
  offline(held) {
    this.forget();
    for (const number of held) this.latched.add(number);
    this.held = held;
  }

  holding() {
    return this.pressed.size > 0;
  }
}
