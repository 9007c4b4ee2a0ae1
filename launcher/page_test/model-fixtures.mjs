// Writers of small original-format model files for the portrait's tests.
export function writer() {
  const bytes = [];
  const dv = new DataView(new ArrayBuffer(8));
  const put = (setter, size, v) => { dv[setter](0, v, true); for (let i = 0; i < size; i += 1) bytes.push(dv.getUint8(i)); };
  const w = {
    u32: (v) => { put('setUint32', 4, v); return w; }, i32: (v) => { put('setInt32', 4, v); return w; },
    u16: (v) => { put('setUint16', 2, v); return w; }, f32: (...vs) => { for (const v of vs) put('setFloat32', 4, v); return w; },
    bytes: (arr) => { bytes.push(...arr); return w; },
    done: () => new Uint8Array(bytes),
  };
  return w;
}

const ID = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];

// A skinned four-sided pyramid, 1.8 units tall, on one identity bone.
export function pyramidMesh() {
  const apex = [0, 1.8, 0];
  const base = [[-0.5, 0, -0.5], [0.5, 0, -0.5], [0.5, 0, 0.5], [-0.5, 0, 0.5]];
  const w = writer().u32(333).u32(1).f32(...ID);
  const vertices = [];
  const indices = [];
  for (let i = 0; i < 4; i += 1) {
    const a = base[i];
    const b = base[(i + 1) % 4];
    const n = [(a[0] + b[0]) / 2, 0.4, (a[2] + b[2]) / 2];
    const at = vertices.length;
    vertices.push([apex, n, [0.5, 0]], [a, n, [0, 1]], [b, n, [1, 1]]);
    indices.push(at, at + 1, at + 2);
  }
  w.u32(vertices.length);
  for (const [p, n, uv] of vertices) w.f32(...p).f32(1).u32(0).f32(...n).f32(...uv);
  w.u32(indices.length / 3);
  for (const i of indices) w.u16(i);
  return w.done();
}

// A 2×2 32-bit BGRA texture with a full mip chain.
export function smallTexture() {
  const w = writer().bytes([0x44, 0x44, 0x53, 0x20]).u32(124).u32(0).u32(2).u32(2).u32(0).u32(0).u32(2);
  for (let i = 8; i < 21; i += 1) w.u32(0);
  w.u32(0).u32(32);
  for (let i = 23; i < 32; i += 1) w.u32(0);
  const gold = [92, 164, 201, 255];
  return w.bytes([...gold, ...gold, ...gold, ...gold, ...gold]).done();
}
