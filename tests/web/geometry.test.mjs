// The headset page's geometry: a monitor calibrated from one pose, and where rays cross it.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { calibrate, corners, crossing, monitorFrom, normalize, rayOf, rotate, sub } from '../../web/geometry.js';

const close = (a, b, what) => a.forEach((v, i) => assert.ok(Math.abs(v - b[i]) < 1e-9, `${what}: ${a} against ${b}`));
const yaw = (degrees) => [0, Math.sin((degrees * Math.PI) / 360), 0, Math.cos((degrees * Math.PI) / 360)];
const pitch = (degrees) => [Math.sin((degrees * Math.PI) / 360), 0, 0, Math.cos((degrees * Math.PI) / 360)];
const aimAt = (origin, target) => ({ origin, direction: normalize(sub(target, origin)) });

test('a pose points along its -z axis', () => {
  close(rayOf([1, 2, 3], [0, 0, 0, 1]).direction, [0, 0, -1], 'no turn');
  close(rayOf([0, 0, 0], yaw(90)).direction, [-1, 0, 0], 'turned left');
  close(rayOf([0, 0, 0], pitch(90)).direction, [0, 1, 0], 'tipped up');
  close(rotate(yaw(180), [1, 0, 0]), [-1, 0, 0], 'half a turn');
});

test('the monitor stands CalibDist along the ray, upright, facing the controller', () => {
  const cases = [
    { name: 'ahead', ray: rayOf([0, 1.2, 0], [0, 0, 0, 1]), centre: [0, 1.2, -0.3], normal: [0, 0, 1], right: [1, 0, 0] },
    { name: 'turned left', ray: rayOf([0, 1.2, 0], yaw(90)), centre: [-0.3, 1.2, 0], normal: [1, 0, 0], right: [0, 0, -1] },
    // A ray aimed down at the centre: the centre is low, the monitor still upright.
    {
      name: 'aimed down', ray: rayOf([0, 1.5, 0], pitch(-30)),
      centre: [0, 1.5 - 0.15, -0.3 * Math.cos(Math.PI / 6)], normal: [0, 0, 1], right: [1, 0, 0],
    },
  ];
  for (const c of cases) {
    const monitor = calibrate(c.ray, 0.3);
    close(monitor.centre, c.centre, `${c.name}: centre`);
    close(monitor.normal, c.normal, `${c.name}: normal`);
    close(monitor.right, c.right, `${c.name}: right`);
    close(monitor.up, [0, 1, 0], `${c.name}: up`);
  }
  assert.equal(calibrate(rayOf([0, 1, 0], pitch(90)), 0.3), null, 'straight up faces no way');
});

test('a ray crosses the monitor where it points, 0..9999 from the left and the top', () => {
  const from = [0, 1.2, 0];
  const monitor = calibrate(rayOf(from, [0, 0, 0, 1]), 0.3); // 0.5 m by 0.3 m, centre at z -0.3
  const cases = [
    { name: 'the centre it was calibrated at', ray: rayOf(from, [0, 0, 0, 1]), at: { x: 5000, y: 5000 } },
    { name: 'near the top left', ray: aimAt(from, [-0.2499, 1.34994, -0.3]), at: { x: 2, y: 2 } },
    { name: 'near the bottom right', ray: aimAt(from, [0.2499, 1.05006, -0.3]), at: { x: 9997, y: 9997 } },
    { name: 'a quarter in, on the middle line', ray: aimAt(from, [-0.125, 1.2, -0.3]), at: { x: 2500, y: 5000 } },
    { name: 'from elsewhere, parallel to the first', ray: rayOf([0.1, 1.1, 0.5], [0, 0, 0, 1]), at: { x: 6999, y: 8332 } },
    { name: 'beside the right edge', ray: aimAt(from, [0.26, 1.2, -0.3]), at: null },
    { name: 'above the top', ray: aimAt(from, [0, 1.36, -0.3]), at: null },
    { name: 'away from it', ray: rayOf(from, yaw(180)), at: null },
    { name: 'along its plane', ray: rayOf([0, 1.2, -0.3], yaw(90)), at: null },
    { name: 'from behind it', ray: rayOf([0, 1.2, -1], [0, 0, 0, 1]), at: null },
  ];
  for (const c of cases) assert.deepEqual(crossing(monitor, 0.5, 0.3, c.ray), c.at, c.name);
});

test('a monitor calibrated while aiming down is hit at its centre by the same aim, above it by a level one', () => {
  const from = [0, 1.5, 0];
  const monitor = calibrate(rayOf(from, pitch(-20)), 0.6);
  assert.deepEqual(crossing(monitor, 0.6, 0.6, rayOf(from, pitch(-20))), { x: 5000, y: 5000 });
  const level = crossing(monitor, 0.6, 0.6, rayOf(from, [0, 0, 0, 1]));
  assert.equal(level.x, 5000);
  assert.ok(level.y < 5000 && level.y > 0, `level aim at ${level.y}`);
});

test('the corners go round from the top left', () => {
  const monitor = calibrate(rayOf([0, 1, 0], [0, 0, 0, 1]), 1);
  const [tl, tr, br, bl] = corners(monitor, 2, 1);
  close(tl, [-1, 1.5, -1], 'top left');
  close(tr, [1, 1.5, -1], 'top right');
  close(br, [1, 0.5, -1], 'bottom right');
  close(bl, [-1, 0.5, -1], 'bottom left');
});

test('a stored monitor reads back, and anything else is no monitor', () => {
  const monitor = calibrate(rayOf([0, 1, 0], yaw(30)), 0.3);
  const stored = JSON.parse(JSON.stringify(monitor));
  assert.deepEqual(monitorFrom(stored), stored);
  for (const damaged of [null, {}, { ...monitor, up: [0, 1] }, { ...monitor, normal: [0, 0, 2] },
    { ...monitor, centre: [0, 'a', 0] }, { ...monitor, up: [0, 0, 1] }])
    assert.equal(monitorFrom(damaged), null, JSON.stringify(damaged));
});
