#!/usr/bin/python3
"""Writes the small synthetic ONNX models the tests load in place of real weights.

usage: make_test_models.py <output folder>

Each model has the input and output names, element types and shapes of the network it
stands for; the malformed variants break one of them each. Output is deterministic.
"""

import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 17
F = TensorProto.FLOAT


def const(name, array):
    return numpy_helper.from_array(np.asarray(array, dtype=np.float32 if np.asarray(array).dtype.kind == "f" else np.int64), name)


def write(folder, file_name, nodes, inputs, outputs, initializers=()):
    graph = helper.make_graph(nodes, os.path.splitext(file_name)[0], inputs, outputs, list(initializers))
    model = helper.make_model(graph, producer_name="murrel-quindle-test-models",
                              opset_imports=[helper.make_opsetid("", OPSET)])
    model.ir_version = 8
    onnx.checker.check_model(model)
    path = os.path.join(folder, file_name)
    tmp = os.path.join(folder, "." + file_name + ".tmp")
    with open(tmp, "wb") as f:
        f.write(model.SerializeToString())
    os.replace(tmp, path)


# Row gains of the separation stand-ins: the bass row (1) passes the mix through unchanged,
# every other row is a distinct fraction of it, so a wrong row choice shows.
SEPARATION_GAINS = (0.25, 1.0, 0.5, 0.75)


def separation(folder, file_name, input_names=("mix",), output_name="stems", rows=4, out_rank=4, channels=2,
               gains=SEPARATION_GAINS, output_type=F, input_type=F, busy_steps=0):
    """Stem row r is the mix scaled by gains[r]: output [1, rows, 2, T] for input [1, 2, T].

    busy_steps adds that many elementwise steps in front (each adds 0 to the mix), so that a
    run takes long enough to be cancelled while it is inside the runtime.
    """
    mix = input_names.index("mix") if "mix" in input_names else 0
    inputs = [helper.make_tensor_value_info(n, input_type, [1, 2, "T"]) for n in input_names]
    scale = np.asarray([gains[r % len(gains)] for r in range(rows)], dtype=np.float32).reshape(1, rows, 1, 1)
    nodes = []
    inits = [const("axis1", [1]), const("scale", scale)]
    source = input_names[mix]
    if input_type != F:
        nodes.append(helper.make_node("Cast", [source], ["mix_f32"], to=F))
        source = "mix_f32"
    if busy_steps:
        inits.append(const("busy_zero", 0.0))
        for step in range(busy_steps):
            nodes.append(helper.make_node("Sin", [source], ["busy_sin%d" % step]))
            nodes.append(helper.make_node("Mul", ["busy_sin%d" % step, "busy_zero"], ["busy_zero%d" % step]))
            nodes.append(helper.make_node("Add", [source, "busy_zero%d" % step], ["busy%d" % step]))
            source = "busy%d" % step
    nodes += [
        helper.make_node("Unsqueeze", [source, "axis1"], ["mix4"]),
        helper.make_node("Mul", ["mix4", "scale"], ["scaled"]),
    ]
    last = "scaled"
    if channels != 2:
        nodes.append(helper.make_node("Slice", [last, "c0", "c1", "c_axis"], ["sliced"]))
        inits += [const("c0", [0]), const("c1", [channels]), const("c_axis", [2])]
        last = "sliced"
    out_shape = [1, rows, channels, "T"]
    if out_rank == 3:
        nodes.append(helper.make_node("Squeeze", [last, "axis0"], ["squeezed"]))
        inits.append(const("axis0", [0]))
        last = "squeezed"
        out_shape = [rows, channels, "T"]
    if output_type != F:
        nodes.append(helper.make_node("Cast", [last], ["cast"], to=output_type))
        last = "cast"
    nodes.append(helper.make_node("Identity", [last], [output_name]))
    write(folder, file_name, nodes, inputs, [helper.make_tensor_value_info(output_name, output_type, out_shape)], inits)


def separation_models(out):
    """The bass specialist's stand-in (its digest is the build's default) and its broken variants."""
    separation(out, "htdemucs_ft_bass.onnx")
    separation(out, "separation_rows_scaled.onnx", gains=(0.25, 0.5, 0.75, 1.0))
    separation(out, "separation_mix_second_input.onnx", input_names=("aux", "mix"))
    separation(out, "separation_other_names.onnx", input_names=("audio",), output_name="out")
    separation(out, "separation_three_dim_output.onnx", out_rank=3)
    separation(out, "separation_single_stem.onnx", rows=1)
    separation(out, "separation_one_channel.onnx", channels=1)
    separation(out, "separation_double_output.onnx", output_type=TensorProto.DOUBLE)
    separation(out, "separation_double_input.onnx", input_type=TensorProto.DOUBLE)
    separation(out, "separation_slow.onnx", busy_steps=1500)


def basic_pitch(folder, file_name, frames=172, bins=88, extra_dim=False, batchless=False, onsets=True):
    """Notes rise with the window's mean level; onsets are half the notes; contour is flat."""
    x = "serving_default_input_2:0"
    nodes = [
        helper.make_node("ReduceMean", [x], ["level"], axes=[1, 2], keepdims=1),  # [1, 1]
        helper.make_node("Abs", ["level"], ["abs_level"]),
        helper.make_node("Reshape", ["abs_level", "level_shape"], ["level3"]),  # [1, 1, 1]
        helper.make_node("Add", ["level3", "ramp"], ["raw_row"]),  # [1, 1, bins]
        helper.make_node("Expand", ["raw_row", "note_shape"], ["raw_notes"]),
        helper.make_node("Sigmoid", ["raw_notes"], ["notes_full"]),
        helper.make_node("Mul", ["notes_full", "half"], ["onsets_full"]),
        helper.make_node("Mul", ["level3", "zero"], ["contour_one"]),
        helper.make_node("Expand", ["contour_one", "contour_shape"], ["contour_raw"]),
        helper.make_node("Sigmoid", ["contour_raw"], ["StatefulPartitionedCall:0"]),
    ]
    ramp = np.linspace(-4.0, 4.0, bins, dtype=np.float32).reshape(1, 1, bins)
    inits = [const("level_shape", [1, 1, 1]), const("ramp", ramp), const("half", 0.5), const("zero", 0.0),
             const("note_shape", [1, frames, bins]), const("contour_shape", [1, frames, 264])]
    out_shape = [1, frames, bins]
    if batchless:
        out_shape = [frames, bins]
        inits.append(const("batchless_shape", out_shape))
    if extra_dim:
        out_shape = [1, frames, bins, 1]
        inits.append(const("extra_shape", out_shape))
    outputs = [helper.make_tensor_value_info("StatefulPartitionedCall:0", F, [1, frames, 264])]
    for source, name in (("notes_full", "StatefulPartitionedCall:1"), ("onsets_full", "StatefulPartitionedCall:2")):
        if name.endswith(":2") and not onsets:
            continue
        if batchless:
            nodes.append(helper.make_node("Reshape", [source, "batchless_shape"], [name]))
        elif extra_dim:
            nodes.append(helper.make_node("Reshape", [source, "extra_shape"], [name]))
        else:
            nodes.append(helper.make_node("Identity", [source], [name]))
        outputs.append(helper.make_tensor_value_info(name, F, out_shape))
    inputs = [helper.make_tensor_value_info(x, F, [1, 43844, 1])]
    write(folder, file_name, nodes, inputs, outputs, inits)


def crepe(folder, file_name, bins=360):
    """probabilities[n, k] = sigmoid(mean(frames[n]) * 10 + k / bins - 0.5)."""
    nodes = [
        helper.make_node("ReduceMean", ["frames"], ["mean"], axes=[1], keepdims=1),  # [N, 1]
        helper.make_node("Mul", ["mean", "ten"], ["scaled"]),
        helper.make_node("Add", ["scaled", "offsets"], ["raw"]),  # [N, bins]
        helper.make_node("Sigmoid", ["raw"], ["probabilities"]),
    ]
    offsets = (np.arange(bins, dtype=np.float32) / bins - 0.5).reshape(1, bins)
    inits = [const("ten", 10.0), const("offsets", offsets)]
    write(folder, file_name, nodes, [helper.make_tensor_value_info("frames", F, ["N", 1024])],
          [helper.make_tensor_value_info("probabilities", F, ["N", bins])], inits)


def crepe_echo(folder, file_name):
    """probabilities[n, k] = frames[n, 332 + k]: the 360 samples around the frame's centre
    (column 512 lands in bin 180), so tests can see which samples each frame was given."""
    nodes = [helper.make_node("Slice", ["frames", "start", "end", "axis"], ["probabilities"])]
    inits = [const("start", [332]), const("end", [692]), const("axis", [1])]
    write(folder, file_name, nodes, [helper.make_tensor_value_info("frames", F, ["N", 1024])],
          [helper.make_tensor_value_info("probabilities", F, ["N", 360])], inits)


def crepe_crossing_rate(folder, file_name, sigma_bins=1.5):
    """A pitch follower for pure tones: the peak sits at the bin of the frame's expected
    zero-crossing rate (Rice: f = fs / (2 pi) * acos(1 - D / 2E), D the energy of the first
    difference, E the energy), a Gaussian of sigma_bins around it, scaled by
    0.98 * E / (E + 1e-4) so that silence gives zeros. Overtones pull it up."""
    rate = 16000.0
    x = "frames"
    nodes = [
        helper.make_node("Slice", [x, "one", "big", "axis"], ["later"]),
        helper.make_node("Slice", [x, "zero_i", "minus_one", "axis"], ["earlier"]),
        helper.make_node("Sub", ["later", "earlier"], ["diff"]),
        helper.make_node("ReduceSumSquare", ["diff"], ["d_energy"], axes=[1], keepdims=1),  # [N, 1]
        helper.make_node("ReduceSumSquare", ["earlier"], ["energy"], axes=[1], keepdims=1),
        helper.make_node("Max", ["energy", "tiny"], ["safe_energy"]),
        helper.make_node("Div", ["d_energy", "safe_energy"], ["ratio"]),
        helper.make_node("Mul", ["ratio", "half"], ["half_ratio"]),
        helper.make_node("Sub", ["one_f", "half_ratio"], ["cos_raw"]),
        helper.make_node("Clip", ["cos_raw", "minus_one_f", "one_f"], ["cos_w"]),
        helper.make_node("Acos", ["cos_w"], ["omega"]),
        helper.make_node("Mul", ["omega", "hz_per_radian"], ["hz_raw"]),
        helper.make_node("Max", ["hz_raw", "ten"], ["hz"]),
        helper.make_node("Div", ["hz", "ten"], ["over_ten"]),
        helper.make_node("Log", ["over_ten"], ["ln"]),
        helper.make_node("Mul", ["ln", "cents_per_ln"], ["cents"]),
        helper.make_node("Sub", ["cents", "cents_offset"], ["cents_above"]),
        helper.make_node("Div", ["cents_above", "twenty"], ["peak_bin"]),  # [N, 1]
        helper.make_node("Sub", ["bins", "peak_bin"], ["distance"]),  # [N, 360]
        helper.make_node("Mul", ["distance", "distance"], ["distance2"]),
        helper.make_node("Mul", ["distance2", "gauss_scale"], ["exponent"]),
        helper.make_node("Exp", ["exponent"], ["shape"]),
        helper.make_node("Add", ["energy", "level_knee"], ["energy_knee"]),
        helper.make_node("Div", ["energy", "energy_knee"], ["level"]),
        helper.make_node("Mul", ["level", "top"], ["confidence"]),
        helper.make_node("Mul", ["shape", "confidence"], ["probabilities"]),
    ]
    inits = [const("one", [1]), const("big", [1 << 20]), const("axis", [1]), const("zero_i", [0]),
              const("minus_one", [-1]), const("tiny", 1e-20), const("half", 0.5), const("one_f", 1.0),
              const("minus_one_f", -1.0), const("hz_per_radian", rate / (2 * np.pi)), const("ten", 10.0),
              const("cents_per_ln", 1200.0 / np.log(2.0)), const("cents_offset", 1997.379408437619),
              const("twenty", 20.0), const("bins", np.arange(360, dtype=np.float32).reshape(1, 360)),
              const("gauss_scale", -0.5 / (sigma_bins * sigma_bins)), const("level_knee", 1e-4),
              const("top", 0.98)]
    write(folder, file_name, nodes, [helper.make_tensor_value_info("frames", F, ["N", 1024])],
          [helper.make_tensor_value_info("probabilities", F, ["N", 360])], inits)


def crepe_autocorrelation(folder, file_name):
    """A pitch follower that copes with overtones: bin k holds the frame's autocorrelation
    (through DFT and inverse DFT of the zero-padded frame) at the period of the bin's
    frequency, interpolated between whole lags, divided by the energy and by the overlap
    (N - lag) / N, leaning gently towards shorter periods so that a period's multiples do
    not win, clipped to [0, 1], squared and scaled by E / (E + 1e-4) so that silence gives
    zeros."""
    rate = 16000.0
    hz = 10.0 * 2.0 ** ((20.0 * np.arange(360) + 1997.379408437619) / 1200.0)
    lag = np.minimum(rate / hz, 2047.0)
    lower = np.floor(lag).astype(np.int64)
    upper = np.minimum(lower + 1, 2047)
    frac = (lag - lower).astype(np.float32).reshape(1, 360)
    weight = (1024.0 / np.maximum(1024.0 - lag, 1.0) * (1.0 - 0.25 * lag / 1024.0)).astype(np.float32).reshape(1, 360)
    nodes = [
        helper.make_node("Pad", ["frames", "pads"], ["padded"]),  # [N, 2048]
        helper.make_node("Unsqueeze", ["padded", "axis2"], ["real"]),  # [N, 2048, 1]
        helper.make_node("DFT", ["real"], ["spectrum"], axis=1),  # [N, 2048, 2]
        helper.make_node("Mul", ["spectrum", "spectrum"], ["squares"]),
        helper.make_node("ReduceSum", ["squares", "axis2"], ["power"], keepdims=1),  # [N, 2048, 1]
        helper.make_node("DFT", ["power"], ["correlation_c"], axis=1, inverse=1),  # [N, 2048, 2]
        helper.make_node("Slice", ["correlation_c", "zero_i", "one_i", "axis2"], ["correlation3"]),
        helper.make_node("Squeeze", ["correlation3", "axis2"], ["correlation"]),  # [N, 2048]
        helper.make_node("Slice", ["correlation", "zero_i", "one_i", "axis1"], ["energy"]),  # [N, 1]
        helper.make_node("Gather", ["correlation", "lower"], ["at_lower"], axis=1),  # [N, 360]
        helper.make_node("Gather", ["correlation", "upper"], ["at_upper"], axis=1),
        helper.make_node("Sub", ["at_upper", "at_lower"], ["rise"]),
        helper.make_node("Mul", ["rise", "frac"], ["part"]),
        helper.make_node("Add", ["at_lower", "part"], ["at_lag"]),
        helper.make_node("Max", ["energy", "tiny"], ["safe_energy"]),
        helper.make_node("Div", ["at_lag", "safe_energy"], ["ratio"]),
        helper.make_node("Mul", ["ratio", "weight"], ["weighted"]),
        helper.make_node("Clip", ["weighted", "zero_f", "one_f"], ["clipped"]),
        helper.make_node("Mul", ["clipped", "clipped"], ["shape"]),
        helper.make_node("Add", ["energy", "level_knee"], ["energy_knee"]),
        helper.make_node("Div", ["energy", "energy_knee"], ["level"]),
        helper.make_node("Mul", ["shape", "level"], ["probabilities"]),
    ]
    inits = [const("pads", [0, 0, 0, 1024]), const("axis1", [1]), const("axis2", [2]), const("zero_i", [0]),
             const("one_i", [1]), const("lower", lower), const("upper", upper), const("frac", frac),
             const("weight", weight), const("tiny", 1e-20), const("zero_f", 0.0), const("one_f", 1.0), const("level_knee", 1e-4)]
    write(folder, file_name, nodes, [helper.make_tensor_value_info("frames", F, ["N", 1024])],
          [helper.make_tensor_value_info("probabilities", F, ["N", 360])], inits)


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: make_test_models.py <output folder>")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)

    separation_models(out)

    basic_pitch(out, "basic_pitch.onnx")
    basic_pitch(out, "basic_pitch_batchless.onnx", batchless=True)
    basic_pitch(out, "basic_pitch_30_frames.onnx", frames=30)
    basic_pitch(out, "basic_pitch_89_bins.onnx", bins=89)
    basic_pitch(out, "basic_pitch_four_dims.onnx", extra_dim=True)
    basic_pitch(out, "basic_pitch_no_onsets.onnx", onsets=False)

    crepe(out, "crepe_full.onnx")
    crepe(out, "crepe_361_bins.onnx", bins=361)
    crepe_echo(out, "crepe_echo.onnx")
    crepe_crossing_rate(out, "crepe_crossing_rate.onnx")
    crepe_autocorrelation(out, "crepe_autocorrelation.onnx")

    with open(os.path.join(out, "not_a_model.onnx"), "wb") as f:
        f.write(b"this is not an ONNX model\n")


if __name__ == "__main__":
    main()
