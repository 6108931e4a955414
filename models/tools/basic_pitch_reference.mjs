// Runs the Basic Pitch TensorFlow.js graph model on a fixed window with the pure-JavaScript
// CPU backend and writes the input and the three outputs as little-endian f32 files.
//
// usage: node basic_pitch_reference.mjs <tf.min.js bundle> <tfjs model folder> <output folder>
import { createRequire } from "node:module";
import fs from "node:fs";
import path from "node:path";

const [bundle, modelDir, outDir] = process.argv.slice(2);
if (!bundle || !modelDir || !outDir) {
  console.error("usage: node basic_pitch_reference.mjs <tf.min.js bundle> <tfjs model folder> <output folder>");
  process.exit(2);
}

// The bundle advises installing the native backend on load; the CPU backend is the point here.
const require = createRequire(import.meta.url);
const warn = console.warn;
console.warn = () => {};
const tf = require(path.resolve(bundle));

const SAMPLES = 43844;
const RATE = 22050;

// A bass-like mix: 110 Hz and 220 Hz partials, a 440 Hz tone and small deterministic noise.
function fixedWindow() {
  const x = new Float32Array(SAMPLES);
  let seed = 12345 >>> 0;
  for (let i = 0; i < SAMPLES; i++) {
    seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
    const noise = seed / 4294967296 - 0.5;
    const t = i / RATE;
    x[i] = 0.5 * Math.sin(2 * Math.PI * 110 * t) + 0.2 * Math.sin(2 * Math.PI * 220 * t) +
      0.15 * Math.sin(2 * Math.PI * 440 * t) + 0.02 * noise;
  }
  return x;
}

function loadModel() {
  const json = JSON.parse(fs.readFileSync(path.join(modelDir, "model.json"), "utf8"));
  const specs = [];
  const buffers = [];
  for (const group of json.weightsManifest) {
    specs.push(...group.weights);
    for (const p of group.paths) buffers.push(fs.readFileSync(path.join(modelDir, p)));
  }
  const all = Buffer.concat(buffers);
  const weightData = all.buffer.slice(all.byteOffset, all.byteOffset + all.byteLength);
  return tf.loadGraphModel(tf.io.fromMemory({
    modelTopology: json.modelTopology, weightSpecs: specs, weightData,
    format: json.format, generatedBy: json.generatedBy, convertedBy: json.convertedBy,
  }));
}

// Through a temporary name, so an interrupted run leaves no partial reference behind.
function writeF32(name, data) {
  const f = Float32Array.from(data);
  const target = path.join(outDir, name);
  fs.writeFileSync(target + ".tmp", Buffer.from(f.buffer));
  fs.renameSync(target + ".tmp", target);
}

await tf.setBackend("cpu");
await tf.ready();
console.warn = warn;
const model = await loadModel();
const input = fixedWindow();
const x = tf.tensor3d(input, [1, SAMPLES, 1]);
const [notes, onsets, contour] = model.execute(x, ["Identity_1", "Identity_2", "Identity"]);
fs.mkdirSync(outDir, { recursive: true });
writeF32("input.f32", input);
writeF32("onsets.f32", await onsets.data());
writeF32("contour.f32", await contour.data());
writeF32("notes.f32", await notes.data());  // last: the build's mark of a finished reference
console.log(`backend ${tf.getBackend()}, notes ${notes.shape}, onsets ${onsets.shape}, contour ${contour.shape}`);
