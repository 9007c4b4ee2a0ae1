import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseSkinnedMesh, parseRigidItem, parseAnimation, parseDds, decodeLevel, pose, skin, multiply, invert, slerp, IDENTITY } from '../page/model-core.js';

// A little-endian writer for the model fixtures.
function writer() {
  const bytes = [];
  const dv = new DataView(new ArrayBuffer(8));
  const put = (setter, size, v) => { dv[setter](0, v, true); for (let i = 0; i < size; i += 1) bytes.push(dv.getUint8(i)); };
  const w = {
    u32: (v) => { put('setUint32', 4, v); return w; }, i32: (v) => { put('setInt32', 4, v); return w; },
    u16: (v) => { put('setUint16', 2, v); return w; }, f32: (...vs) => { for (const v of vs) put('setFloat32', 4, v); return w; },
    bytes: (arr) => { bytes.push(...arr); return w; },
    done: () => new Uint8Array(bytes).buffer,
  };
  return w;
}
const ID = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];
const translate = (x, y, z) => [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1];

test('skinned meshes: a skipped prefix, two or three weights, bone bytes only where weighted', () => {
  const mesh = writer().u32(3).bytes([9, 9, 9]).u32(444).u32(1).f32(...ID).u32(1)
    .f32(1, 2, 3).f32(0.5, 0, 0.5).u32(0x030201).f32(0, 1, 0).f32(0.25, 0.75)
    .u32(1).u16(0).u16(0).u16(0).done();
  const m = parseSkinnedMesh(mesh);
  assert.equal(m.version, 444);
  assert.deepEqual([...m.weights], [0.5, 0, 0.5]);
  assert.deepEqual([...m.joints], [1, 0, 3]);
  assert.deepEqual([...m.uvs], [0.25, 0.75]);
  const two = parseSkinnedMesh(writer().u32(333).u32(0).u32(1).f32(0, 0, 0).f32(0.25).u32(0x0201).f32(0, 0, 1).f32(0, 0).u32(0).done());
  assert.deepEqual([...two.weights], [0.25, 0.75, 0]);
  assert.deepEqual([...two.joints], [1, 2, 0]);
  assert.throws(() => parseSkinnedMesh(writer().u32(333).u32(0).u32(5).done()), RangeError);
  assert.throws(() => parseSkinnedMesh(writer().u32(333).u32(0xffffffff).done()), RangeError);
});

test('rigid items skip their name', () => {
  const item = parseRigidItem(writer().u32(3).bytes([65, 66, 67]).u32(1).f32(1, 2, 3, 0, 1, 0, 0.5, 0.5).u32(1).u16(0).u16(0).u16(0).done());
  assert.deepEqual([...item.positions], [1, 2, 3]);
  assert.deepEqual([...item.indices], [0, 0, 0]);
  assert.throws(() => parseRigidItem(writer().u32(10).done()), RangeError);
});

test('animations blend rotations and positions between keys; children follow parents', () => {
  const s = Math.SQRT1_2;
  const ani = writer().bytes([...'ANI_V2'].map((c) => c.charCodeAt(0))).i32(0).i32(20).u16(2)
    .i32(-5).f32(...ID).u32(2).i32(0).f32(0, 0, 0, 1).i32(10).f32(0, 0, s, s).u32(2).i32(0).f32(0, 0, 0).i32(10).f32(10, 0, 0)
    .i32(0).f32(...translate(0, 1, 0)).u32(0).u32(0)
    .done();
  const a = parseAnimation(ani);
  assert.equal(a.bones[0].parent, -1);
  assert.deepEqual([...a.bones[1].rest], translate(0, 1, 0));
  const at5 = pose(a, 5);
  // The second rotation key is the last, so its span runs to the animation's last frame (20).
  const expected = slerp([0, 0, 0, 1], [0, 0, s, s], 0.25);
  const angle = 2 * Math.atan2(expected[2], expected[3]);
  assert.ok(Math.abs(at5[0][0] - Math.cos(angle)) < 1e-5);
  assert.ok(Math.abs(at5[0][12] - 5) < 1e-5, 'positions blend over their own span');
  // The child's point (0,1,0) from its rest, turned and moved with the root.
  assert.ok(Math.abs(at5[1][13] - Math.cos(angle)) < 1e-5);
  assert.deepEqual([...pose(a, 99)[0]].map((x) => Math.round(x * 1e5) / 1e5), [...pose(a, 20)[0]].map((x) => Math.round(x * 1e5) / 1e5));
});

test('matrix helpers and skinning', () => {
  const m = translate(1, 2, 3);
  assert.deepEqual([...multiply(m, invert(m))], ID);
  const mesh = { bones: [ID, ID], positions: new Float32Array([1, 0, 0]), normals: new Float32Array([0, 1, 0]), weights: new Float32Array([0.5, 0.5, 0]), joints: new Uint8Array([0, 7, 0]) };
  const out = skin(mesh, [translate(2, 0, 0), IDENTITY], 2);
  assert.deepEqual([...out.positions], [6, 0, 0], 'an index outside the palette uses entry 0');
});

function dds(fourCC, width, height, mips, data, bits = 0) {
  const w = writer().bytes([0x44, 0x44, 0x53, 0x20]).u32(124).u32(0).u32(height).u32(width).u32(0).u32(0).u32(mips);
  for (let i = 8; i < 21; i += 1) w.u32(0);
  w.bytes(fourCC ? [...fourCC].map((c) => c.charCodeAt(0)) : [0, 0, 0, 0]).u32(bits);
  for (let i = 23; i < 32; i += 1) w.u32(0);
  return w.bytes(data).done();
}

test('DDS textures: levels while the data lasts, DXT1 transparency, DXT5 alpha, BGRA swap', () => {
  // DXT1 with colour0 <= colour1: index 3 is transparent.
  const block = [0x00, 0x00, 0xff, 0xff, 0b11100100, 0xff, 0xff, 0xff];
  const t = parseDds(dds('DXT1', 4, 4, 3, [...block, ...block]));
  assert.equal(t.levels.length, 2);
  assert.equal(t.complete, false);
  const rgba = decodeLevel('DXT1', t.levels[0]);
  assert.deepEqual([...rgba.subarray(0, 16)], [0, 0, 0, 255, 255, 255, 255, 255, 128, 128, 128, 255, 0, 0, 0, 0]);
  // DXT5 with alpha 255 and 0: index 1 for every texel is alpha 0.
  const a5 = [255, 0, 0b01001001, 0b10010010, 0b00100100, 0b01001001, 0b10010010, 0b00100100, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0];
  const five = decodeLevel('DXT5', parseDds(dds('DXT5', 4, 4, 1, a5)).levels[0]);
  assert.deepEqual([five[3], five[7], five[63]], [0, 0, 0]);
  const bgra = parseDds(dds(null, 1, 1, 1, [1, 2, 3, 4], 32));
  assert.equal(bgra.complete, true);
  assert.deepEqual([...decodeLevel('BGRA', bgra.levels[0])], [3, 2, 1, 4]);
  assert.throws(() => parseDds(dds('ATI2', 4, 4, 1, block)), RangeError);
  assert.throws(() => parseDds(new Uint8Array(64)), RangeError);
});
