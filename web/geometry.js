// The monitor as the headset sees it: a vertical rectangle in the session's space, found from one
// aim at its centre, and where a controller's ray crosses it. Vectors are [x, y, z] in metres
// (WebXR's: y up, -z ahead), orientations unit quaternions [x, y, z, w].

export const kAimRange = 9999; // the protocol's 0..9999 across the monitor

export const add = (a, b) => [a[0] + b[0], a[1] + b[1], a[2] + b[2]];
export const sub = (a, b) => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
export const scale = (a, s) => [a[0] * s, a[1] * s, a[2] * s];
export const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
export const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
export const length = (a) => Math.hypot(a[0], a[1], a[2]);
export const normalize = (a) => scale(a, 1 / length(a));

const kUp = [0, 1, 0];

// v turned by the unit quaternion q.
export function rotate(q, v) {
  const axis = [q[0], q[1], q[2]];
  const t = scale(cross(axis, v), 2);
  return add(add(v, scale(t, q[3])), cross(axis, t));
}

// A target ray from a pose: its position, and where its -z axis points.
export function rayOf(position, orientation) {
  return { origin: [...position], direction: normalize(rotate(orientation, [0, 0, -1])) };
}

// The monitor from a ray aimed at its centre from calibDist away: its centre calibDist along the
// ray, upright (the world's up), and facing the controller (the ray's direction on the floor,
// reversed). Nothing for a ray that points straight up or down, which faces no way.
export function calibrate(ray, calibDist) {
  const flat = [ray.direction[0], 0, ray.direction[2]];
  if (length(flat) < 1e-6) return null;
  const normal = scale(normalize(flat), -1);
  return {
    centre: add(ray.origin, scale(normalize(ray.direction), calibDist)),
    right: cross(kUp, normal),
    up: [...kUp],
    normal,
  };
}

// Where a ray crosses the monitor, width by height metres, as the protocol counts it: 0..9999
// from the left and from the top. Nothing where it misses: beside the monitor, along its plane, or
// from behind it.
export function crossing(monitor, width, height, ray) {
  const towards = dot(ray.direction, monitor.normal);
  if (!(towards < -1e-9)) return null;
  const distance = dot(sub(monitor.centre, ray.origin), monitor.normal) / towards;
  if (!(distance > 0)) return null;
  const offset = sub(add(ray.origin, scale(ray.direction, distance)), monitor.centre);
  const u = dot(offset, monitor.right) / width + 0.5;
  const v = 0.5 - dot(offset, monitor.up) / height;
  if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1)) return null;
  return { x: Math.round(u * kAimRange), y: Math.round(v * kAimRange) };
}

// The monitor's four corners, for drawing it: top left, top right, bottom right, bottom left.
export function corners(monitor, width, height) {
  const r = scale(monitor.right, width / 2), u = scale(monitor.up, height / 2);
  return [sub(add(monitor.centre, u), r), add(add(monitor.centre, u), r), sub(add(monitor.centre, r), u),
    sub(sub(monitor.centre, r), u)];
}

// A monitor read back from storage, or nothing where the text is not one.
export function monitorFrom(value) {
  const vector = (v) => Array.isArray(v) && v.length === 3 && v.every(Number.isFinite);
  if (!value || !['centre', 'right', 'up', 'normal'].every((k) => vector(value[k]))) return null;
  if (Math.abs(length(value.normal) - 1) > 1e-3 || Math.abs(dot(value.normal, value.up)) > 1e-3) return null;
  return { centre: value.centre, right: value.right, up: value.up, normal: value.normal };
}
