// Readers of the game's original model files (.3DC skinned meshes, .3DO rigid items, .ANI
// animations, .DDS textures) and the pose math of the original-format portrait. All files are
// little-endian; every reader refuses a truncated or oversized file by throwing.

const MAX_COUNT = 1 << 20;

class Reader {
  constructor(buffer) {
    this.view = new DataView(buffer instanceof ArrayBuffer ? buffer : buffer.buffer, buffer.byteOffset || 0, buffer.byteLength);
    this.at = 0;
  }
  need(n) { if (n < 0 || this.at + n > this.view.byteLength) throw new RangeError('truncated model file'); }
  u32() { this.need(4); const v = this.view.getUint32(this.at, true); this.at += 4; return v; }
  i32() { this.need(4); const v = this.view.getInt32(this.at, true); this.at += 4; return v; }
  u16() { this.need(2); const v = this.view.getUint16(this.at, true); this.at += 2; return v; }
  f32() { this.need(4); const v = this.view.getFloat32(this.at, true); this.at += 4; return v; }
  floats(n) { this.need(4 * n); const out = new Float32Array(n); for (let i = 0; i < n; i += 1) out[i] = this.f32(); return out; }
  skip(n) { this.need(n); this.at += n; }
  count(elementSize) {
    const n = this.u32();
    if (n > MAX_COUNT || n * elementSize > this.view.byteLength - this.at) throw new RangeError('model count out of range');
    return n;
  }
}

function triangles(r) {
  const n = r.count(6);
  const indices = new Uint16Array(n * 3);
  for (let i = 0; i < indices.length; i += 1) indices[i] = r.u16();
  return indices;
}

// Skinned mesh (.3DC).
export function parseSkinnedMesh(buffer) {
  const r = new Reader(buffer);
  let version = r.u32();
  if (version < 333) { r.skip(version); version = r.u32(); }
  const three = version === 444;
  const boneCount = r.count(64);
  const bones = [];
  for (let i = 0; i < boneCount; i += 1) bones.push(r.floats(16));
  const vertexCount = r.count(three ? 48 : 40);
  const positions = new Float32Array(vertexCount * 3);
  const normals = new Float32Array(vertexCount * 3);
  const uvs = new Float32Array(vertexCount * 2);
  const weights = new Float32Array(vertexCount * 3);
  const joints = new Uint8Array(vertexCount * 3);
  for (let v = 0; v < vertexCount; v += 1) {
    positions.set(r.floats(3), v * 3);
    const w1 = r.f32();
    const w2 = three ? r.f32() : 1 - w1;
    const w3 = three ? r.f32() : 0;
    const word = r.u32();
    weights.set([w1, w2, w3], v * 3);
    joints[v * 3] = word & 0xff;
    joints[v * 3 + 1] = w2 !== 0 ? (word >>> 8) & 0xff : 0;
    joints[v * 3 + 2] = w3 !== 0 ? (word >>> 16) & 0xff : 0;
    normals.set(r.floats(3), v * 3);
    uvs.set(r.floats(2), v * 2);
  }
  return { version, bones, positions, normals, uvs, weights, joints, indices: triangles(r) };
}

// Rigid item (.3DO): a name (skipped), vertices of position, normal and texture coordinates.
export function parseRigidItem(buffer) {
  const r = new Reader(buffer);
  r.skip(r.count(1));
  const vertexCount = r.count(32);
  const positions = new Float32Array(vertexCount * 3);
  const normals = new Float32Array(vertexCount * 3);
  const uvs = new Float32Array(vertexCount * 2);
  for (let v = 0; v < vertexCount; v += 1) {
    positions.set(r.floats(3), v * 3);
    normals.set(r.floats(3), v * 3);
    uvs.set(r.floats(2), v * 2);
  }
  return { positions, normals, uvs, indices: triangles(r) };
}

// Row-vector 4×4 matrices (16 numbers, row-major): a point p maps to p × M.
export function multiply(a, b) {
  const out = new Float32Array(16);
  for (let i = 0; i < 4; i += 1) for (let j = 0; j < 4; j += 1) {
    let s = 0;
    for (let k = 0; k < 4; k += 1) s += a[i * 4 + k] * b[k * 4 + j];
    out[i * 4 + j] = s;
  }
  return out;
}

export function invert(m) {
  const a = Array.from(m);
  const inv = new Float32Array(16);
  const id = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];
  // Gauss-Jordan on the augmented rows.
  const rows = [0, 1, 2, 3].map((r) => [...a.slice(r * 4, r * 4 + 4), ...id.slice(r * 4, r * 4 + 4)]);
  for (let c = 0; c < 4; c += 1) {
    let p = c;
    for (let r = c + 1; r < 4; r += 1) if (Math.abs(rows[r][c]) > Math.abs(rows[p][c])) p = r;
    if (Math.abs(rows[p][c]) < 1e-12) return new Float32Array(id);
    [rows[c], rows[p]] = [rows[p], rows[c]];
    const d = rows[c][c];
    for (let k = 0; k < 8; k += 1) rows[c][k] /= d;
    for (let r = 0; r < 4; r += 1) {
      if (r === c) continue;
      const f = rows[r][c];
      for (let k = 0; k < 8; k += 1) rows[r][k] -= f * rows[c][k];
    }
  }
  for (let r = 0; r < 4; r += 1) for (let k = 0; k < 4; k += 1) inv[r * 4 + k] = rows[r][k + 4];
  return inv;
}

export const IDENTITY = new Float32Array([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]);

function normaliseQuat(q) {
  const len = Math.hypot(q[0], q[1], q[2], q[3]);
  return len < 1e-8 ? [0, 0, 0, 1] : q.map((x) => x / len);
}

// Spherical blend of two unit quaternions (the second negated when they point apart; a linear
// blend when they are nearly equal).
export function slerp(a, b, t) {
  let dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  let q = b;
  if (dot < 0) { dot = -dot; q = b.map((x) => -x); }
  if (dot >= 0.9995) return normaliseQuat(a.map((x, i) => x + (q[i] - x) * t));
  const theta = Math.acos(dot);
  const s = Math.sin(theta);
  const wa = Math.sin((1 - t) * theta) / s;
  const wb = Math.sin(t * theta) / s;
  return normaliseQuat(a.map((x, i) => x * wa + q[i] * wb));
}

// The rotation of a quaternion as the upper 3×3 of a row-vector matrix (left-handed).
export function quatToRotation([x, y, z, w]) {
  return [
    1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w),
    2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
    2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y),
  ];
}

// Animation (.ANI).
export function parseAnimation(buffer) {
  const r = new Reader(buffer);
  const bytes = new Uint8Array(r.view.buffer, r.view.byteOffset, r.view.byteLength);
  if (bytes.length >= 6 && String.fromCharCode(...bytes.subarray(0, 6)) === 'ANI_V2') r.skip(6);
  const first = r.i32();
  const last = r.i32();
  const boneCount = r.u16();
  const bones = [];
  for (let i = 0; i < boneCount; i += 1) {
    let parent = r.i32();
    if (parent < -1) parent = -1;
    const bind = r.floats(16);
    const rotations = [];
    for (let n = r.count(20), k = 0; k < n; k += 1) rotations.push({ frame: r.i32(), q: normaliseQuat([r.f32(), r.f32(), r.f32(), r.f32()]) });
    const positions = [];
    for (let n = r.count(16), k = 0; k < n; k += 1) positions.push({ frame: r.i32(), p: [r.f32(), r.f32(), r.f32()] });
    bones.push({ parent: parent < boneCount ? parent : -1, bind, rotations, positions });
  }
  for (const b of bones) b.rest = b.parent === -1 ? b.bind : multiply(b.bind, invert(bones[b.parent].bind));
  return { first, last, bones };
}

function span(keys, f, last, rotation) {
  let ai = 0;
  for (let i = 0; i < keys.length; i += 1) if (keys[i].frame <= f) ai = i;
  const bi = Math.min(ai + 1, keys.length - 1);
  const a = keys[ai];
  const b = keys[bi];
  const start = a.frame;
  const end = rotation && bi === keys.length - 1 && bi !== ai ? last : b.frame;
  const t = end === start ? 0 : Math.min(1, Math.max(0, (f - start) / (end - start)));
  return { a, b, t };
}

// The global matrix of every bone at frame f.
export function pose(animation, frame) {
  const f = Math.min(Math.max(0, frame), Math.max(0, animation.last));
  const globals = [];
  animation.bones.forEach((bone, i) => {
    const local = Float32Array.from(bone.rest);
    if (bone.rotations.length) {
      const { a, b, t } = span(bone.rotations, f, animation.last, true);
      const m = quatToRotation(slerp(a.q, b.q, t));
      for (let r = 0; r < 3; r += 1) for (let c = 0; c < 3; c += 1) local[r * 4 + c] = m[r * 3 + c];
    }
    if (bone.positions.length) {
      const { a, b, t } = span(bone.positions, f, animation.last, false);
      for (let c = 0; c < 3; c += 1) local[12 + c] = a.p[c] + (b.p[c] - a.p[c]) * t;
    }
    globals[i] = bone.parent >= 0 && bone.parent < i ? multiply(local, globals[bone.parent]) : local;
  });
  return globals;
}

// Skins a mesh on the processor: each vertex over up to three bones of the palette (the mesh's
// bone matrix × the pose), an index outside the palette using entry 0; positions scaled.
export function skin(mesh, globals, scale = 1) {
  const palette = mesh.bones.map((m, i) => multiply(m, globals[i] || IDENTITY));
  if (!palette.length) palette.push(IDENTITY);
  const out = new Float32Array(mesh.positions.length);
  const normals = new Float32Array(mesh.normals.length);
  for (let v = 0; v < mesh.positions.length / 3; v += 1) {
    const [x, y, z] = mesh.positions.subarray(v * 3, v * 3 + 3);
    const [nx, ny, nz] = mesh.normals.subarray(v * 3, v * 3 + 3);
    let px = 0; let py = 0; let pz = 0; let qx = 0; let qy = 0; let qz = 0;
    for (let k = 0; k < 3; k += 1) {
      const w = mesh.weights[v * 3 + k];
      if (!w) continue;
      const m = palette[mesh.joints[v * 3 + k]] || palette[0];
      px += w * (x * m[0] + y * m[4] + z * m[8] + m[12]);
      py += w * (x * m[1] + y * m[5] + z * m[9] + m[13]);
      pz += w * (x * m[2] + y * m[6] + z * m[10] + m[14]);
      qx += w * (nx * m[0] + ny * m[4] + nz * m[8]);
      qy += w * (nx * m[1] + ny * m[5] + nz * m[9]);
      qz += w * (nx * m[2] + ny * m[6] + nz * m[10]);
    }
    out.set([px * scale, py * scale, pz * scale], v * 3);
    const len = Math.hypot(qx, qy, qz) || 1;
    normals.set([qx / len, qy / len, qz / len], v * 3);
  }
  return { positions: out, normals };
}

// Textures (.DDS): DXT1, DXT3, DXT5 levels while the data lasts, or 32-bit BGRA.
export function parseDds(buffer) {
  const bytes = buffer instanceof Uint8Array ? buffer : new Uint8Array(buffer);
  if (bytes.length < 128 || bytes[0] !== 0x44 || bytes[1] !== 0x44 || bytes[2] !== 0x53 || bytes[3] !== 0x20) throw new RangeError('not a DDS file');
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const word = (i) => view.getUint32(i * 4, true);
  const height = word(3);
  const width = word(4);
  if (!width || !height || width > 8192 || height > 8192) throw new RangeError('DDS size out of range');
  const mips = Math.max(1, word(7));
  const fourCC = String.fromCharCode(bytes[84], bytes[85], bytes[86], bytes[87]);
  const bits = word(22);
  let format;
  if (fourCC === 'DXT1' || fourCC === 'DXT3' || fourCC === 'DXT5') format = fourCC;
  else if (bits === 32) format = 'BGRA';
  else throw new RangeError('DDS format not supported');
  const levels = [];
  let at = 128;
  let w = width;
  let h = height;
  for (let i = 0; i < mips; i += 1) {
    const size = format === 'BGRA' ? w * h * 4 : Math.ceil(w / 4) * Math.ceil(h / 4) * (format === 'DXT1' ? 8 : 16);
    if (at + size > bytes.length) break;
    levels.push({ width: w, height: h, data: bytes.subarray(at, at + size) });
    at += size;
    w = Math.max(1, w >> 1);
    h = Math.max(1, h >> 1);
  }
  if (!levels.length) throw new RangeError('DDS data missing');
  // Trilinear filtering needs the whole chain down to 1×1.
  const lastLevel = levels[levels.length - 1];
  return { width, height, format, levels, complete: lastLevel.width === 1 && lastLevel.height === 1 };
}

function colour565(c) {
  return [((c >> 11) & 31) * 255 / 31, ((c >> 5) & 63) * 255 / 63, (c & 31) * 255 / 31].map(Math.round);
}

// Decodes one level to RGBA bytes (the top level when the GPU lacks compressed textures).
export function decodeLevel(format, level) {
  const { width, height, data } = level;
  const out = new Uint8Array(width * height * 4);
  if (format === 'BGRA') {
    for (let i = 0; i < width * height; i += 1) {
      out[i * 4] = data[i * 4 + 2]; out[i * 4 + 1] = data[i * 4 + 1]; out[i * 4 + 2] = data[i * 4]; out[i * 4 + 3] = data[i * 4 + 3];
    }
    return out;
  }
  const blockSize = format === 'DXT1' ? 8 : 16;
  const bw = Math.ceil(width / 4);
  const bh = Math.ceil(height / 4);
  const dv = new DataView(data.buffer, data.byteOffset, data.byteLength);
  for (let by = 0; by < bh; by += 1) for (let bx = 0; bx < bw; bx += 1) {
    const base = (by * bw + bx) * blockSize;
    const alpha = new Array(16).fill(255);
    let colourAt = base;
    if (format === 'DXT3') {
      for (let i = 0; i < 16; i += 1) alpha[i] = ((data[base + (i >> 1)] >> ((i & 1) * 4)) & 15) * 17;
      colourAt = base + 8;
    } else if (format === 'DXT5') {
      const a0 = data[base];
      const a1 = data[base + 1];
      const table = [a0, a1];
      if (a0 > a1) for (let i = 1; i < 7; i += 1) table.push(Math.round(((7 - i) * a0 + i * a1) / 7));
      else { for (let i = 1; i < 5; i += 1) table.push(Math.round(((5 - i) * a0 + i * a1) / 5)); table.push(0, 255); }
      let bitsLo = dv.getUint32(base + 2, true) + dv.getUint16(base + 6, true) * 2 ** 32;
      for (let i = 0; i < 16; i += 1) { alpha[i] = table[bitsLo % 8]; bitsLo = Math.floor(bitsLo / 8); }
      colourAt = base + 8;
    }
    const c0 = dv.getUint16(colourAt, true);
    const c1 = dv.getUint16(colourAt + 2, true);
    const p0 = colour565(c0);
    const p1 = colour565(c1);
    const palette = [[...p0, 255], [...p1, 255]];
    if (format !== 'DXT1' || c0 > c1) {
      palette.push([...p0.map((x, i) => Math.round((2 * x + p1[i]) / 3)), 255], [...p0.map((x, i) => Math.round((x + 2 * p1[i]) / 3)), 255]);
    } else {
      palette.push([...p0.map((x, i) => Math.round((x + p1[i]) / 2)), 255], [0, 0, 0, 0]);
    }
    const indices = dv.getUint32(colourAt + 4, true);
    for (let i = 0; i < 16; i += 1) {
      const x = bx * 4 + (i & 3);
      const y = by * 4 + (i >> 2);
      if (x >= width || y >= height) continue;
      const px = palette[(indices >>> (2 * i)) & 3];
      const o = (y * width + x) * 4;
      out[o] = px[0]; out[o + 1] = px[1]; out[o + 2] = px[2];
      out[o + 3] = format === 'DXT1' ? px[3] : alpha[i];
    }
  }
  return out;
}
