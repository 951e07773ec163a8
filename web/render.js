// What the headset draws over the room: a panel of text (the link, the gun, what to do next),
// the calibrated monitor's outline, and each controller's ray. Plain WebGL 1, one small program.

import { add, cross, normalize, rotate, scale, sub } from './geometry.js';

const kVertexShader = `
attribute vec3 aPosition;
attribute vec2 aUv;
uniform mat4 uProjection;
uniform mat4 uView;
varying vec2 vUv;
void main() {
  vUv = aUv;
  gl_Position = uProjection * uView * vec4(aPosition, 1.0);
}`;

const kFragmentShader = `
precision mediump float;
uniform sampler2D uTexture;
uniform vec4 uColour;
uniform bool uTextured;
varying vec2 vUv;
void main() {
  gl_FragColor = uTextured ? texture2D(uTexture, vUv) : uColour;
}`;

const kPanelPixels = [1024, 512];
const kPanelMetres = [0.8, 0.4];

function compile(gl, type, source) {
  const shader = gl.createShader(type);
  gl.shaderSource(shader, source);
  gl.compileShader(shader);
  if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
  return shader;
}

export class TRenderer {
  constructor(gl, passthrough) {
    this.gl = gl;
    this.passthrough = passthrough;
    const program = gl.createProgram();
    gl.attachShader(program, compile(gl, gl.VERTEX_SHADER, kVertexShader));
    gl.attachShader(program, compile(gl, gl.FRAGMENT_SHADER, kFragmentShader));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
    this.program = program;
    this.at = {
      position: gl.getAttribLocation(program, 'aPosition'),
      uv: gl.getAttribLocation(program, 'aUv'),
      projection: gl.getUniformLocation(program, 'uProjection'),
      view: gl.getUniformLocation(program, 'uView'),
      colour: gl.getUniformLocation(program, 'uColour'),
      textured: gl.getUniformLocation(program, 'uTextured'),
      texture: gl.getUniformLocation(program, 'uTexture'),
    };
    this.buffer = gl.createBuffer();
    this.canvas = document.createElement('canvas');
    [this.canvas.width, this.canvas.height] = kPanelPixels;
    this.texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, this.texture);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    this.lines = null;
    this.panel = null; // where the panel stands, once the viewer's first pose placed it
  }

  // The panel's text, one entry a line; the first is its heading.
  setText(lines) {
    if (this.lines && lines.join('\n') === this.lines.join('\n')) return;
    this.lines = lines;
    const c = this.canvas.getContext('2d');
    c.clearRect(0, 0, c.canvas.width, c.canvas.height);
    c.fillStyle = 'rgba(10, 20, 24, 0.78)';
    c.fillRect(0, 0, c.canvas.width, c.canvas.height);
    c.fillStyle = '#ffffff';
    c.textBaseline = 'top';
    lines.forEach((line, i) => {
      c.font = i === 0 ? 'bold 46px sans-serif' : '36px sans-serif';
      c.fillText(line, 36, 30 + i * 58, c.canvas.width - 72);
    });
    const gl = this.gl;
    gl.bindTexture(gl.TEXTURE_2D, this.texture);
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, true);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, this.canvas);
  }

  // The panel stands 1.2 m ahead of where the viewer first looked, a little below the eyes,
  // facing them, and stays there.
  #placePanel(viewer) {
    const p = viewer.transform.position, q = viewer.transform.orientation;
    const ahead = rotate([q.x, q.y, q.z, q.w], [0, 0, -1]);
    const flat = Math.hypot(ahead[0], ahead[2]) > 1e-6 ? normalize([ahead[0], 0, ahead[2]]) : [0, 0, -1];
    const up = [0, 1, 0];
    this.panel = { centre: add([p.x, p.y - 0.25, p.z], scale(flat, 1.2)), right: cross(flat, up), up };
  }

  // scene: {monitor: four corners or null, rays: [{from, to, colour}]}
  draw(frame, space, scene) {
    const gl = this.gl, session = frame.session, layer = session.renderState.baseLayer;
    const viewer = frame.getViewerPose(space);
    gl.bindFramebuffer(gl.FRAMEBUFFER, layer.framebuffer);
    if (this.passthrough) gl.clearColor(0, 0, 0, 0);
    else gl.clearColor(0.06, 0.07, 0.09, 1);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    if (!viewer) return;
    if (!this.panel) this.#placePanel(viewer);
    gl.useProgram(this.program);
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);
    gl.bindBuffer(gl.ARRAY_BUFFER, this.buffer);
    gl.enableVertexAttribArray(this.at.position);
    gl.enableVertexAttribArray(this.at.uv);
    gl.vertexAttribPointer(this.at.position, 3, gl.FLOAT, false, 20, 0);
    gl.vertexAttribPointer(this.at.uv, 2, gl.FLOAT, false, 20, 12);
    for (const view of viewer.views) {
      const viewport = layer.getViewport(view);
      gl.viewport(viewport.x, viewport.y, viewport.width, viewport.height);
      gl.uniformMatrix4fv(this.at.projection, false, view.projectionMatrix);
      gl.uniformMatrix4fv(this.at.view, false, view.transform.inverse.matrix);
      this.#drawPanel();
      if (scene.monitor) this.#drawLines([...scene.monitor, scene.monitor[0]], [0.2, 1, 0.6, 1], gl.LINE_STRIP);
      for (const ray of scene.rays) this.#drawLines([ray.from, ray.to], ray.colour, gl.LINES);
    }
  }

  #drawPanel() {
    const gl = this.gl, p = this.panel;
    const r = scale(p.right, kPanelMetres[0] / 2), u = scale(p.up, kPanelMetres[1] / 2);
    const tl = sub(add(p.centre, u), r), tr = add(add(p.centre, u), r);
    const bl = sub(sub(p.centre, u), r), br = sub(add(p.centre, r), u);
    const data = new Float32Array([...bl, 0, 0, ...br, 1, 0, ...tl, 0, 1, ...tr, 1, 1]);
    gl.bufferData(gl.ARRAY_BUFFER, data, gl.DYNAMIC_DRAW);
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, this.texture);
    gl.uniform1i(this.at.texture, 0);
    gl.uniform1i(this.at.textured, 1);
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
  }

  #drawLines(points, colour, mode) {
    const gl = this.gl;
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(points.flatMap((p) => [...p, 0, 0])), gl.DYNAMIC_DRAW);
    gl.uniform1i(this.at.textured, 0);
    gl.uniform4fv(this.at.colour, colour);
    gl.drawArrays(mode, 0, points.length);
  }
}
