// The headset's own client: a WebXR session in passthrough (the real monitor seen through the
// headset), both controllers as guns, and one WebSocket to the program that served the page.

import { TAimPacer } from './aim.js';
import { TButtons, heldButtons, kGrip, kTrigger } from './buttons.js';
import { TCalibration } from './calibration.js';
import { corners, crossing, rayOf, add, scale } from './geometry.js';
import { TLink } from './link.js';
import { configRequestText, readServerText } from './protocol.js';
import { TRenderer } from './render.js';

const $ = (id) => document.getElementById(id);
const storage = (() => {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
})();

// A link that has carried nothing this long is asked for the configuration, and reopened when
// that gets no answer either (a Wi-Fi that went without closing anything).
const kQuietMs = 5000;
const kProbeAnswerMs = 3000;
const kRayColours = { 1: [1, 0.35, 0.2, 1], 2: [0.3, 0.6, 1, 1] };

const state = {
  config: { ScaleX: 1, ScaleY: 1, CalibDist: 0.3, FPS: 60 },
  configured: false,
  guns: null, // [controller 1's gun, controller 2's], 0 for none; null until the program says
  code: '', // the code the PC shows while this headset waits to be allowed
  denied: false,
  profile: '',
  heardAt: 0,
  probeAt: 0,
};

const calibration = new TCalibration(storage);
const controllers = { 1: makeController(1), 2: makeController(2) };
let session = null, space = null, renderer = null;

function makeController(number) {
  return { number, pacer: new TAimPacer(number), buttons: new TButtons(number), source: null, onScreen: false };
}

// The right hand is controller 1 unless the player swapped them.
function controllerOf(source) {
  if (!source.gamepad || (source.handedness !== 'left' && source.handedness !== 'right')) return null;
  const swapped = $('swap')?.checked;
  return (source.handedness === 'right') !== Boolean(swapped) ? controllers[1] : controllers[2];
}

// A headset the player allowed once presents its token, which lets it play from any address.
const kTokenKey = 'vexlaron.token';
const linkUrl = () => {
  const token = storage?.getItem(kTokenKey);
  return `${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/headset` +
    (token ? `?token=${encodeURIComponent(token)}` : '');
};
const link = new TLink(linkUrl(), {
  open() {
    state.heardAt = performance.now();
    state.probeAt = 0;
    link.send(configRequestText(1));
    show();
  },
  close() {
    state.code = '';
    // The program let go of whatever this page held when the link went: so does the page.
    for (const c of Object.values(controllers)) {
      c.buttons.forget();
      c.pacer.forget();
    }
    state.guns = null;
    show();
  },
  message(text) {
    state.heardAt = performance.now();
    const message = readServerText(text);
    if (!message) return;
    if (message.mt === 1) {
      for (const key of ['ScaleX', 'ScaleY', 'CalibDist', 'FPS'])
        if (Number.isFinite(message[key]) && message[key] > 0) state.config[key] = message[key];
      state.configured = true;
      for (const c of Object.values(controllers)) c.pacer.setFps(state.config.FPS);
    } else if (message.mt === 2) {
      if (calibration.answered(performance.now(), state.config.CalibDist)) calibrated();
    } else if (message.mt === 3) {
      const number = state.guns ? state.guns.indexOf(message.gun) + 1 : 0;
      if (number > 0) pulse(controllers[number], message.pulse, message.ms);
    } else if (message.mt === 4) {
      state.guns = Array.isArray(message.guns) ? message.guns : null;
      state.profile = typeof message.profile === 'string' ? message.profile : '';
    } else if (message.mt === 5) {
      approved(message);
    }
    show();
  },
});

// The player's answer on the PC: a code to show while it waits, a token to keep once allowed.
function approved(message) {
  if (typeof message.code === 'string') state.code = message.code;
  if (message.allowed) {
    state.code = '';
    if (typeof message.token === 'string') {
      try {
        storage?.setItem(kTokenKey, message.token);
      } catch {
        // Without storage the player allows it again at the next start.
      }
      link.url = linkUrl();
    }
  }
  if (message.denied) {
    state.denied = true;
    link.stop();
  }
}

function send(text) {
  if (text) link.send(text);
}

function pulse(controller, strength, ms) {
  const actuator = controller.source?.gamepad?.hapticActuators?.[0];
  if (!actuator) return;
  const value = Math.max(0, Math.min(1, Number(strength) || 0));
  const duration = Math.max(1, Math.min(5000, Number(ms) || 0));
  actuator.pulse?.(value, duration)?.catch?.(() => {});
}

function calibrated() {
  for (const c of Object.values(controllers)) pulse(c, 0.4, 60);
  show();
}

// Every press let go the way it was made, as when the player lets go: the session ends, the page
// is hidden, the system's menu comes up.
function releaseEverything() {
  for (const c of Object.values(controllers)) for (const text of c.buttons.releaseAll()) send(text);
}

// What the player reads, on the page and in the headset.
function describe() {
  const lines = ['VexlaronServer'];
  if (state.denied) {
    lines.push('The PC did not let this headset play.', 'Reload the page to ask again.');
    return lines;
  }
  if (state.code && link.connected()) {
    lines.push('Waiting for the PC to let this headset play:', `allow the code ${state.code} there.`);
    return lines;
  }
  if (!link.connected()) lines.push('Looking for the program…');
  else if (!state.guns) lines.push('Connected');
  else {
    const guns = state.guns.map((g, i) => (g ? `controller ${i + 1}: gun ${g}` : null)).filter(Boolean);
    lines.push(guns.length ? `Connected · ${guns.join(' · ')}` : 'Connected · every gun is taken: waiting for one');
  }
  if (state.profile) lines.push(`Profile: ${state.profile}`);
  if (!calibration.monitor) {
    lines.push('1. Hold the stick pressed for 2.5 s: the target shows on the PC.');
    lines.push(`2. Aim at it from ${Math.round(state.config.CalibDist * 100)} cm away.`);
    lines.push('3. Press the grip once.');
  } else {
    lines.push('Calibrated: aim and shoot.');
    lines.push('Calibrate again: hold the stick 2.5 s, aim at the target, grip.');
  }
  return lines;
}

function show() {
  const lines = describe();
  const where = $('link');
  if (where) where.textContent = lines.slice(1).join('\n');
  renderer?.setText(lines);
}

function rayOfPose(pose) {
  if (!pose) return null;
  const p = pose.transform.position, o = pose.transform.orientation;
  return rayOf([p.x, p.y, p.z], [o.x, o.y, o.z, o.w]);
}

function onFrame(time, frame) {
  session.requestAnimationFrame(onFrame);
  const now = performance.now();
  if (calibration.tick(now, state.config.CalibDist)) calibrated();
  const rays = [];
  const seen = new Set();
  for (const source of session.inputSources) {
    const controller = controllerOf(source);
    if (!controller || seen.has(controller)) continue;
    seen.add(controller);
    controller.source = source;
    const ray = rayOfPose(frame.getPose(source.targetRaySpace, space));
    const point = ray && calibration.monitor
      ? crossing(calibration.monitor, state.config.ScaleX, state.config.ScaleY, ray) : null;
    const held = heldButtons(source.gamepad, controller.buttons.held);
    if (ray) rays.push({ from: ray.origin, to: add(ray.origin, scale(ray.direction, 2)), colour: kRayColours[controller.number] });
    if (!link.connected()) {
      controller.buttons.offline(held);
      continue;
    }
    const { texts, pressed } = controller.buttons.update(held, point !== null);
    if (texts.length) {
      send(controller.pacer.flush(now, point));
      texts.forEach(send);
    } else {
      send(controller.pacer.next(now, point, controller.buttons.holding()));
    }
    if (pressed.includes(kTrigger)) pulse(controller, 0.6, 30);
    if (pressed.includes(kGrip)) calibration.gripPressed(now, ray);
  }
  // A controller that went (put down, out of sight) lets go of what it held.
  for (const controller of Object.values(controllers))
    if (!seen.has(controller) && controller.buttons.holding())
      for (const text of controller.buttons.releaseAll()) send(text);
  keepLinkAlive(now);
  const monitor = calibration.monitor
    ? corners(calibration.monitor, state.config.ScaleX, state.config.ScaleY) : null;
  renderer.draw(frame, space, { monitor, rays });
}

function keepLinkAlive(now) {
  if (!link.connected()) return;
  if (state.probeAt && state.heardAt < state.probeAt && now - state.probeAt > kProbeAnswerMs) {
    state.probeAt = 0;
    link.reopen();
  } else if (!state.probeAt || state.heardAt >= state.probeAt) {
    if (now - state.heardAt > kQuietMs && now - state.probeAt > kQuietMs) {
      state.probeAt = now;
      send(configRequestText(1));
    }
  }
}

async function start() {
  const button = $('start');
  button.disabled = true;
  try {
    const ar = await navigator.xr.isSessionSupported('immersive-ar');
    const mode = ar ? 'immersive-ar' : 'immersive-vr';
    $('mode').textContent = ar ? 'Passthrough: you see the room and the monitor.'
      : 'No passthrough on this headset: you see the program\'s panel only, and aim by feel.';
    session = await navigator.xr.requestSession(mode, { optionalFeatures: ['local-floor'] });
    const canvas = document.createElement('canvas');
    const gl = canvas.getContext('webgl', { xrCompatible: true, alpha: true });
    session.updateRenderState({ baseLayer: new XRWebGLLayer(session, gl) });
    try {
      space = await session.requestReferenceSpace('local-floor');
    } catch {
      space = await session.requestReferenceSpace('local');
    }
    renderer = new TRenderer(gl, ar);
    show();
    session.addEventListener('end', ended);
    session.addEventListener('visibilitychange', () => {
      if (session && session.visibilityState !== 'visible') releaseEverything();
    });
    session.requestAnimationFrame(onFrame);
    document.body.dataset.session = mode;
  } catch (error) {
    $('mode').textContent = `The headset did not start: ${error.message}`;
    button.disabled = false;
    session = null;
  }
}

function ended() {
  releaseEverything();
  for (const c of Object.values(controllers)) {
    if (c.pacer.sent !== null && c.pacer.sent !== undefined) send(c.pacer.flush(performance.now(), null));
    c.source = null;
  }
  session = null;
  renderer = null;
  document.body.dataset.session = '';
  $('start').disabled = false;
  show();
}

function prepare() {
  const swap = $('swap');
  if (swap) {
    swap.checked = storage?.getItem('vexlaron.swap') === '1';
    swap.addEventListener('change', () => {
      releaseEverything();
      storage?.setItem('vexlaron.swap', swap.checked ? '1' : '0');
    });
  }
  $('start').addEventListener('click', start);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') releaseEverything();
  });
  window.addEventListener('pagehide', () => {
    releaseEverything();
    link.stop();
  });
  link.start();
  show();
  if (!navigator.xr) {
    $('mode').textContent = 'This browser has no WebXR: open this page in the headset\'s browser.';
    return;
  }
  navigator.xr.isSessionSupported('immersive-vr').then(async (vr) => {
    const ar = await navigator.xr.isSessionSupported('immersive-ar').catch(() => false);
    if (!vr && !ar) {
      $('mode').textContent = 'This browser has WebXR but no headset.';
      return;
    }
    $('start').disabled = false;
    $('mode').textContent = ar ? 'Ready: passthrough shows the room.' : 'Ready (no passthrough here).';
  });
}

prepare();
