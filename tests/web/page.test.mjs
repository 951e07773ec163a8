// The headset page's parts apart from the browser: the aim's pacing, the buttons' texts, the
// calibration's rules and the link's reconnection.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { TAimPacer, kHeldRepeatMs } from '../../web/aim.js';
import { TButtons, heldButtons } from '../../web/buttons.js';
import { TCalibration, kAnswerMs } from '../../web/calibration.js';
import { TLink, kFirstPauseMs, kLongestPauseMs } from '../../web/link.js';
import { rayOf } from '../../web/geometry.js';

const P = (x, y) => ({ x, y });

test('an aim goes when it changed, at most FPS a second, and pointing away once', () => {
  const pacer = new TAimPacer(1, 50); // 20 ms apart
  const steps = [
    [0, P(1, 2), '*1M00010002;'],
    [2, P(1, 2), null], // the same point
    [4, P(3, 4), null], // too soon
    [20, P(3, 4), '*1M00030004;'],
    [30, null, '*1X;'], // away is told at once
    [35, null, null],
    [40, P(9999, 0), '*1M99990000;'],
  ];
  for (const [now, point, text] of steps) assert.equal(pacer.next(now, point), text, `at ${now} ms`);
});

test('frames faster than the rate still average it, and never pass it', () => {
  for (const [frameHz, fps] of [[72, 60], [90, 60], [120, 90], [60, 60], [90, 30]]) {
    const pacer = new TAimPacer(1, fps);
    let sent = 0;
    for (let frame = 0; frame < frameHz * 10; ++frame) if (pacer.next((frame * 1000) / frameHz, P(frame, 0))) ++sent;
    assert.ok(sent <= fps * 10 + 1 && sent >= Math.min(fps, frameHz) * 10 * 0.97, `${frameHz} Hz at ${fps}: ${sent} in 10 s`);
  }
});

test('a still controller with a button held says where it points again, for the menu hold', () => {
  const pacer = new TAimPacer(2, 60);
  assert.equal(pacer.next(0, P(5, 5), true), '*2M00050005;');
  assert.equal(pacer.next(kHeldRepeatMs - 1, P(5, 5), true), null);
  assert.equal(pacer.next(kHeldRepeatMs, P(5, 5), true), '*2M00050005;');
  assert.equal(pacer.next(kHeldRepeatMs * 3, P(5, 5), false), null, 'nothing held: nothing again');
  assert.equal(pacer.next(1000, null, true), '*2X;');
  assert.equal(pacer.next(1000 + kHeldRepeatMs, null, true), '*2X;');
});

test('a press goes where the gun points at that moment, whatever the rate', () => {
  const pacer = new TAimPacer(1, 10);
  pacer.next(0, P(1, 1));
  assert.equal(pacer.flush(1, P(2, 2)), '*1M00020002;');
  assert.equal(pacer.flush(2, P(2, 2)), null, 'already there');
  assert.equal(pacer.flush(3, null), '*1X;');
});

const pad = ({ buttons = [], axes = [0, 0, 0, 0] } = {}) => ({
  buttons: [0, 1, 2, 3, 4, 5].map((i) => ({ pressed: buttons.includes(i) })),
  axes,
});

test('the standard layout becomes the program\'s buttons', () => {
  const cases = [
    ['trigger', pad({ buttons: [0] }), [1]],
    ['grip', pad({ buttons: [1] }), [2]],
    ['A and B', pad({ buttons: [4, 5] }), [3, 4]],
    ['stick press', pad({ buttons: [3] }), [5]],
    ['stick up', pad({ axes: [0, 0, 0, -0.9] }), [6]],
    ['stick down', pad({ axes: [0, 0, 0, 0.9] }), [7]],
    ['stick left and right', pad({ axes: [0, 0, -0.6, 0] }), [8]],
    ['stick right', pad({ axes: [0, 0, 0.51, 0] }), [9]],
    ['stick under half', pad({ axes: [0, 0, 0.45, -0.45] }), []],
  ];
  for (const [name, gamepad, held] of cases) assert.deepEqual([...heldButtons(gamepad)].sort(), held, name);
  // Once past half, the stick holds until it falls back under 0.4.
  assert.deepEqual([...heldButtons(pad({ axes: [0, 0, 0.45, 0] }), new Set([9]))], [9]);
  assert.deepEqual([...heldButtons(pad({ axes: [0, 0, 0.35, 0] }), new Set([9]))], []);
});

test('a release goes the way its press came, on or off the monitor, wherever the ray is by then', () => {
  const buttons = new TButtons(1);
  const steps = [
    [[1], true, ['*1D01;']],
    [[1, 2], false, ['*1d02;']],
    [[2], false, ['*1U01;']], // pressed on the monitor, let go beside it
    [[], true, ['*1u02;']], // pressed beside it, let go on it
    [[3], false, ['*1d03;']],
  ];
  for (const [held, onScreen, texts] of steps) assert.deepEqual(buttons.update(new Set(held), onScreen).texts, texts);
  assert.deepEqual(buttons.releaseAll(), ['*1u03;']);
  assert.deepEqual(buttons.update(new Set([3]), true).texts, [], 'still held after the release: no new press');
  assert.deepEqual(buttons.update(new Set(), true).texts, []);
  assert.deepEqual(buttons.update(new Set([3]), true).texts, ['*1D03;']);
});

test('without a link nothing is sent, and what was held counts again only once let go', () => {
  const buttons = new TButtons(2);
  buttons.update(new Set([1]), true);
  buttons.forget(); // the program let go of it when the link dropped
  buttons.offline(new Set([1, 4]));
  assert.deepEqual(buttons.update(new Set([1, 4]), true).texts, [], 'back online, still held');
  assert.deepEqual(buttons.update(new Set([4]), true).texts, []);
  assert.deepEqual(buttons.update(new Set([1, 4]), true).texts, ['*2D01;']);
});

test('the monitor is taken at the grip press the program answers, or alone at the first', () => {
  const stored = new Map();
  const storage = { getItem: (k) => stored.get(k) ?? null, setItem: (k, v) => stored.set(k, v) };
  const ahead = rayOf([0, 1, 0], [0, 0, 0, 1]);
  const c = new TCalibration(storage);
  c.gripPressed(0, ahead);
  assert.equal(c.tick(kAnswerMs - 1, 0.3), false, 'the program may still answer');
  assert.equal(c.tick(kAnswerMs, 0.3), true, 'no answer: the page calibrates');
  assert.deepEqual(c.monitor.centre, [0, 1, -0.3]);
  // Calibrated: a grip press the program does not answer is a game's.
  const turned = rayOf([0, 1, 0], [0, Math.SQRT1_2, 0, Math.SQRT1_2]);
  c.gripPressed(1000, turned);
  assert.equal(c.tick(2000, 0.3), false);
  assert.equal(c.answered(2000, 0.3), true, 'the program\'s answer to that press');
  assert.deepEqual(c.monitor.centre.map((v) => Math.round(v * 1000) / 1000), [-0.3, 1, 0]);
  assert.equal(c.answered(2001, 0.3), false, 'one answer, one press');
  c.gripPressed(3000, ahead);
  assert.equal(c.answered(6000, 0.3), false, 'an answer long after the press is another client\'s');
  // The next start has it from the storage; a damaged entry is no calibration.
  assert.deepEqual(new TCalibration(storage).monitor.centre.map((v) => Math.round(v * 1000) / 1000), [-0.3, 1, 0]);
  stored.set('vexlaron.monitor', '{"centre": [1, 2');
  assert.equal(new TCalibration(storage).monitor, null);
});

// A socket and a clock of the test's own.
function fakeWorld() {
  const world = { sockets: [], timers: [], now: 0 };
  world.open = (url) => {
    const socket = { url, readyState: 0, sent: [], send: (t) => socket.sent.push(t), close: () => world.drop(socket) };
    world.sockets.push(socket);
    return socket;
  };
  world.drop = (socket) => {
    socket.readyState = 3;
    socket.onclose?.();
  };
  world.timers.setTimeout = (f, ms) => {
    world.timers.push({ f, at: world.now + ms });
    return world.timers.length;
  };
  world.timers.clearTimeout = () => {};
  world.advance = () => {
    const next = world.timers.shift();
    world.now = next.at;
    next.f();
    return next.at;
  };
  return world;
}

test('the link opens again after a pause that grows, and starts from the first once open', () => {
  const world = fakeWorld();
  const told = [];
  const link = new TLink('wss://pc:8889/headset', {
    open: () => told.push('open'), close: () => told.push('close'), message: (t) => told.push(t),
  }, world.open, world.timers);
  link.start();
  assert.equal(link.send('*1C;'), false, 'not open yet');
  const pauses = [];
  for (let i = 0; i < 6; ++i) {
    world.drop(world.sockets.at(-1));
    const before = world.now;
    pauses.push(world.advance() - before);
  }
  assert.deepEqual(pauses, [kFirstPauseMs, 500, 1000, 2000, kLongestPauseMs, kLongestPauseMs]);
  const socket = world.sockets.at(-1);
  socket.readyState = 1;
  socket.onopen();
  socket.onmessage({ data: '{"mt": 2 }' });
  assert.equal(link.send('*1M50005000;'), true);
  assert.deepEqual(socket.sent, ['*1M50005000;']);
  world.drop(socket);
  const before = world.now;
  assert.equal(world.advance() - before, kFirstPauseMs);
  assert.deepEqual(told.slice(0, 1).concat(told.slice(-3)), ['close', 'open', '{"mt": 2 }', 'close']);
  link.stop();
  assert.equal(world.timers.length, 0);
});
