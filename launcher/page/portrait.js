// The original-format 3-D portrait: one WebGL2 canvas that draws a hero from the game's own
// model files (skinned meshes, rigid items, an animation and DDS textures) fetched from the
// site's asset routes through the launcher.
import { parseSkinnedMesh, parseRigidItem, parseAnimation, parseDds, decodeLevel, pose, skin, multiply, IDENTITY } from './model-core.js';

// A path is fetched only when it resolves to the page's own origin under /assets/game/.
export function assetUrl(path, origin = globalThis.location?.origin) {
  if (typeof path !== 'string') return null;
  try {
    const url = new URL(path, `${origin}/`);
    if (url.origin !== origin || !url.pathname.startsWith('/assets/game/') || url.search || url.hash) return null;
    return url.href;
  } catch {
    return null;
  }
}

async function fetchAsset(path) {
  const url = assetUrl(path);
  if (!url) throw new Error('asset outside the game assets');
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), 15000);
  try {
    const response = await fetch(url, { cache: 'no-store', signal: controller.signal });
    if (!response.ok) throw new Error(`asset status ${response.status}`);
    return await response.arrayBuffer();
  } finally {
    clearTimeout(timer);
  }
}

// Row-vector, left-handed camera matrices.
function projection(fov, ratio, near, far) {
  const y = 1 / Math.tan(fov / 2);
  const q = far / (far - near);
  return new Float32Array([y / ratio, 0, 0, 0, 0, y, 0, 0, 0, 0, q, 1, 0, 0, -near * q, 0]);
}

function lookAt(eye, at) {
  const sub = (a, b) => a.map((x, i) => x - b[i]);
  const norm = (a) => { const l = Math.hypot(...a) || 1; return a.map((x) => x / l); };
  const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
  const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  const z = norm(sub(at, eye));
  const x = norm(cross([0, 1, 0], z));
  const y = cross(z, x);
  return new Float32Array([x[0], y[0], z[0], 0, x[1], y[1], z[1], 0, x[2], y[2], z[2], 0, -dot(x, eye), -dot(y, eye), -dot(z, eye), 1]);
}

const VERTEX = `#version 300 es
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
uniform mat4 viewProjection;
out vec3 vNormal;
out vec2 vUv;
void main() {
  vNormal = normal;
  vUv = uv;
  gl_Position = viewProjection * vec4(position, 1.0);
}`;

const FRAGMENT = `#version 300 es
precision mediump float;
in vec3 vNormal;
in vec2 vUv;
uniform sampler2D colour;
uniform int alphaMode;
uniform vec3 rim;
out vec4 result;
void main() {
  vec4 texel = texture(colour, vUv);
  if (alphaMode == 0 && texel.a < 0.01) discard;
  vec3 n = normalize(vNormal);
  float light = 0.38 + 0.85 * max(0.0, dot(n, normalize(vec3(-0.4, 0.8, -0.6)))) + 0.35 * max(0.0, dot(n, normalize(vec3(0.6, 0.2, 0.7))));
  float edge = 1.0 - abs(0.8 * n.z);
  result = vec4(texel.rgb * light + edge * edge * edge * 0.55 * rim, 1.0);
}`;

export function createPortrait(canvas, { reducedMotion = false } = {}) {
  const gl = canvas.getContext('webgl2', { antialias: true });
  if (!gl) throw new Error('WebGL2 unavailable');
  const s3tc = gl.getExtension('WEBGL_compressed_texture_s3tc');
  const compile = (type, source) => {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
    return shader;
  };
  const program = gl.createProgram();
  gl.attachShader(program, compile(gl.VERTEX_SHADER, VERTEX));
  gl.attachShader(program, compile(gl.FRAGMENT_SHADER, FRAGMENT));
  gl.linkProgram(program);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error('portrait program did not link');
  const uniforms = Object.fromEntries(['viewProjection', 'colour', 'alphaMode', 'rim'].map((n) => [n, gl.getUniformLocation(program, n)]));

  const textures = new Map();
  const scenes = new Map();
  let scene = null;
  let visible = true;
  let lost = false;
  let frameTimer = 0;
  let lastPaint = 0;
  let startTime = 0;
  const camera = { yaw: Math.PI, zoom: 1 };
  const listeners = { lost: null };

  canvas.addEventListener('webglcontextlost', (e) => { e.preventDefault(); lost = true; listeners.lost?.(); });

  function fallbackTexture() {
    const t = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, t);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array([200, 190, 190, 255]));
    return t;
  }

  function upload(dds) {
    const t = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, t);
    const formats = s3tc && { DXT1: s3tc.COMPRESSED_RGBA_S3TC_DXT1_EXT, DXT3: s3tc.COMPRESSED_RGBA_S3TC_DXT3_EXT, DXT5: s3tc.COMPRESSED_RGBA_S3TC_DXT5_EXT };
    let levels = dds.levels.length;
    if (formats && formats[dds.format]) {
      dds.levels.forEach((l, i) => gl.compressedTexImage2D(gl.TEXTURE_2D, i, formats[dds.format], l.width, l.height, 0, l.data));
    } else {
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, dds.width, dds.height, 0, gl.RGBA, gl.UNSIGNED_BYTE, decodeLevel(dds.format, dds.levels[0]));
      gl.generateMipmap(gl.TEXTURE_2D);
      levels = 0;
    }
    if (levels === 0 || dds.complete) {
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR_MIPMAP_LINEAR);
    } else {
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, levels > 1 ? gl.LINEAR_MIPMAP_LINEAR : gl.LINEAR);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAX_LEVEL, levels - 1);
    }
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    return t;
  }

  function texture(path) {
    if (!textures.has(path)) {
      textures.set(path, fetchAsset(path).then((b) => upload(parseDds(b))).catch(() => fallbackTexture()));
    }
    return textures.get(path);
  }

  function buffers(geometry) {
    const vao = gl.createVertexArray();
    gl.bindVertexArray(vao);
    const make = (data, slot, size) => {
      const b = gl.createBuffer();
      gl.bindBuffer(gl.ARRAY_BUFFER, b);
      gl.bufferData(gl.ARRAY_BUFFER, data, gl.DYNAMIC_DRAW);
      gl.enableVertexAttribArray(slot);
      gl.vertexAttribPointer(slot, size, gl.FLOAT, false, 0, 0);
      return b;
    };
    const position = make(geometry.positions, 0, 3);
    const normal = make(geometry.normals, 1, 3);
    make(geometry.uvs, 2, 2);
    const index = gl.createBuffer();
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, index);
    gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, geometry.indices, gl.STATIC_DRAW);
    gl.bindVertexArray(null);
    return { vao, position, normal, count: geometry.indices.length };
  }

  async function build(hero) {
    const model = hero.model;
    const parts = await Promise.all(model.parts.map(async (p) => ({ mesh: parseSkinnedMesh(await fetchAsset(p.mesh)), texture: await texture(p.texture), alpha: p.alpha })));
    const weapons = await Promise.all((model.weapons || []).map(async (w) => ({ item: parseRigidItem(await fetchAsset(w.mesh)), texture: await texture(w.texture), alpha: w.alpha, bone: w.bone, local: Float32Array.from(w.local || IDENTITY) })));
    const clip = model.motions?.[0]?.clip;
    const animation = clip ? parseAnimation(await fetchAsset(clip)) : null;
    const built = { hero, parts, weapons, animation, scale: Number.isFinite(model.scale) ? model.scale : 1 };
    for (const p of parts) p.gpu = buffers(p.mesh);
    for (const w of weapons) w.gpu = buffers(w.item);
    // The rest pose frames the camera.
    const posed = posedGeometry(built, 0);
    let min = [Infinity, Infinity, Infinity];
    let max = [-Infinity, -Infinity, -Infinity];
    for (const g of posed) for (let i = 0; i < g.positions.length; i += 3) for (let k = 0; k < 3; k += 1) {
      min[k] = Math.min(min[k], g.positions[i + k]); max[k] = Math.max(max[k], g.positions[i + k]);
    }
    if (!Number.isFinite(min[0])) { min = [0, 0, 0]; max = [0, 0, 0]; }
    built.centre = min.map((x, i) => (x + max[i]) / 2);
    built.height = max[1] - min[1] || 2;
    built.rim = hero.faction === 'ozur' ? [0.9, 0.36, 0.31] : [0.91, 0.8, 0.55];
    return built;
  }

  function posedGeometry(s, frame) {
    const globals = s.animation ? pose(s.animation, frame) : [];
    const out = s.parts.map((p) => skin(p.mesh, globals, s.scale));
    for (const w of s.weapons) {
      const m = multiply(w.local, globals[w.bone] || IDENTITY);
      const positions = new Float32Array(w.item.positions.length);
      for (let i = 0; i < positions.length; i += 3) {
        const [x, y, z] = w.item.positions.subarray(i, i + 3);
        positions[i] = (x * m[0] + y * m[4] + z * m[8] + m[12]) * s.scale;
        positions[i + 1] = (x * m[1] + y * m[5] + z * m[9] + m[13]) * s.scale;
        positions[i + 2] = (x * m[2] + y * m[6] + z * m[10] + m[14]) * s.scale;
      }
      out.push({ positions, normals: w.item.normals });
    }
    return out;
  }

  function paint(now) {
    frameTimer = 0;
    if (!scene || !visible || lost || globalThis.document?.hidden) return;
    const ratio = Math.min(1.5, globalThis.devicePixelRatio || 1);
    const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== width || canvas.height !== height) { canvas.width = width; canvas.height = height; }
    const last = Math.max(1, scene.animation?.last ?? 1);
    const frame = reducedMotion ? 0 : (((now - startTime) / 1000) * 30) % last;
    const posed = posedGeometry(scene, frame);
    const all = [...scene.parts, ...scene.weapons];
    all.forEach((p, i) => {
      gl.bindBuffer(gl.ARRAY_BUFFER, p.gpu.position);
      gl.bufferSubData(gl.ARRAY_BUFFER, 0, posed[i].positions);
      gl.bindBuffer(gl.ARRAY_BUFFER, p.gpu.normal);
      gl.bufferSubData(gl.ARRAY_BUFFER, 0, posed[i].normals);
    });
    const distance = scene.height * 2.02 * camera.zoom;
    const c = scene.centre;
    const eye = [c[0] + Math.sin(camera.yaw) * distance, c[1] + scene.height * 0.06, c[2] + Math.cos(camera.yaw) * distance];
    const viewProjection = multiply(lookAt(eye, c), projection(0.6, width / height, 0.02, Math.max(200, distance * 4)));
    gl.viewport(0, 0, width, height);
    gl.clearColor(0, 0, 0, 0);
    gl.enable(gl.DEPTH_TEST);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    gl.useProgram(program);
    gl.uniformMatrix4fv(uniforms.viewProjection, false, viewProjection);
    gl.uniform3fv(uniforms.rim, scene.rim);
    gl.uniform1i(uniforms.colour, 0);
    for (const p of all) {
      gl.uniform1i(uniforms.alphaMode, p.alpha ?? 0);
      gl.activeTexture(gl.TEXTURE0);
      gl.bindTexture(gl.TEXTURE_2D, p.texture);
      gl.bindVertexArray(p.gpu.vao);
      gl.drawElements(gl.TRIANGLES, p.gpu.count, gl.UNSIGNED_SHORT, 0);
    }
    gl.bindVertexArray(null);
    lastPaint = now;
    if (!reducedMotion) schedule();
  }

  function schedule() {
    if (frameTimer || !scene) return;
    frameTimer = requestAnimationFrame((now) => {
      if (now - lastPaint < 32) { frameTimer = 0; schedule(); return; }
      paint(now);
    });
  }

  function adjustCamera(action) {
    if (action === 'left') camera.yaw -= 0.2;
    else if (action === 'right') camera.yaw += 0.2;
    else if (action === 'in') camera.zoom = Math.max(0.65, camera.zoom - 0.1);
    else if (action === 'out') camera.zoom = Math.min(1.55, camera.zoom + 0.1);
    else if (action === 'reset') { camera.yaw = Math.PI; camera.zoom = 1; }
    if (reducedMotion) paint(performance.now()); else schedule();
  }

  let drag = null;
  canvas.addEventListener('pointerdown', (e) => { drag = { x: e.clientX, yaw: camera.yaw }; canvas.setPointerCapture(e.pointerId); });
  canvas.addEventListener('pointermove', (e) => { if (drag) { camera.yaw = drag.yaw - 0.012 * (e.clientX - drag.x); schedule(); } });
  canvas.addEventListener('pointerup', () => { drag = null; });
  canvas.addEventListener('wheel', (e) => { e.preventDefault(); camera.zoom = Math.min(1.55, Math.max(0.65, camera.zoom + Math.sign(e.deltaY) * 0.08)); schedule(); }, { passive: false });
  canvas.addEventListener('keydown', (e) => {
    const action = { ArrowLeft: 'left', ArrowRight: 'right', '+': 'in', '=': 'in', '-': 'out', Home: 'reset' }[e.key];
    if (action) { e.preventDefault(); adjustCamera(action); }
  });

  return {
    kind: 'legacy',
    canvas,
    get readyHero() { return scene?.hero ?? null; },
    onLost(handler) { listeners.lost = handler; },
    async show(hero) {
      let pending = scenes.get(hero.id);
      if (!pending) {
        pending = build(hero);
        scenes.set(hero.id, pending);
        pending.catch(() => scenes.delete(hero.id));
      }
      scene = await pending;
      if (lost) throw new Error('3D context lost');
      startTime = performance.now();
      if (reducedMotion) paint(startTime); else schedule();
      return true;
    },
    setVisible(on) { visible = !!on; if (visible) schedule(); },
    adjustCamera,
    dispose() { if (frameTimer) cancelAnimationFrame(frameTimer); scene = null; scenes.clear(); textures.clear(); gl.getExtension('WEBGL_lose_context')?.loseContext(); },
  };
}
