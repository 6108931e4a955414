#!/usr/bin/python3
"""Converts the Basic Pitch TensorFlow.js graph model into the ONNX model the engine loads.

usage: convert_basic_pitch.py <folder with model.json> <output model.onnx>

The graph is evaluated once with numpy on a fixed input, which gives every tensor's static
shape. Every value that does not depend on the audio (shapes, folded constants) becomes an
initializer; every other TensorFlow operation is written as the ONNX operations that compute
the same thing. The batch is fixed at 1, which is how the engine runs the model.
models/tools/check_basic_pitch.sh compares the result with the TensorFlow.js graph.
"""

import base64
import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

INPUT_NAME = "serving_default_input_2:0"
INPUT_SHAPE = (1, 43844, 1)
# The tfjs signature's outputs, renamed to the names of the original saved model.
OUTPUT_NAMES = {
    "Identity": "StatefulPartitionedCall:0",    # contour, [1, 172, 264]
    "Identity_1": "StatefulPartitionedCall:1",  # notes, [1, 172, 88]
    "Identity_2": "StatefulPartitionedCall:2",  # onsets, [1, 172, 88]
}
OPSET = 17

DTYPES = {"float32": np.float32, "int32": np.int32}
TF_DTYPES = {"DT_FLOAT": np.float32, "DT_INT32": np.int32}


def attr_i(node, key, default=0):
    a = node.get("attr", {}).get(key)
    return int(a["i"]) if a and "i" in a else default


def attr_s(node, key):
    a = node.get("attr", {}).get(key)
    return base64.b64decode(a["s"]).decode() if a and "s" in a else None


def attr_ints(node, key):
    a = node.get("attr", {}).get(key)
    if not a or "list" not in a:
        return []
    return [int(v) for v in a["list"].get("i", [])]


def attr_strs(node, key):
    a = node.get("attr", {}).get(key)
    if not a or "list" not in a:
        return []
    return [base64.b64decode(v).decode() for v in a["list"].get("s", [])]


def attr_b(node, key):
    a = node.get("attr", {}).get(key)
    return bool(a.get("b", False)) if a else False


def load_weights(folder, manifest):
    weights = {}
    for group in manifest:
        blob = b"".join(open(os.path.join(folder, p), "rb").read() for p in group["paths"])
        offset = 0
        for w in group["weights"]:
            if "quantization" in w:
                raise SystemExit(f"quantized weight {w['name']} is not supported")
            dtype = DTYPES[w["dtype"]]
            count = int(np.prod(w["shape"], dtype=np.int64)) if w["shape"] else 1
            size = count * np.dtype(dtype).itemsize
            weights[w["name"]] = np.frombuffer(blob, dtype=dtype, count=count,
                                               offset=offset).reshape(w["shape"]).copy()
            offset += size
        if offset != len(blob):
            raise SystemExit("weight file size does not match the manifest")
    return weights


def topo_order(nodes):
    by_name = {n["name"]: n for n in nodes}
    order, state = [], {}

    def visit(name):
        if state.get(name) == 2:
            return
        if state.get(name) == 1:
            raise SystemExit(f"graph has a cycle at {name}")
        state[name] = 1
        for ref in by_name[name].get("input", []):
            visit(input_node(ref))
        state[name] = 2
        order.append(by_name[name])

    for n in nodes:
        visit(n["name"])
    return order


def input_node(ref):
    if ref.startswith("^"):
        raise SystemExit(f"control dependency {ref} is not supported")
    name, _, index = ref.partition(":")
    if index not in ("", "0"):
        raise SystemExit(f"multi-output reference {ref} is not supported")
    return name


def strided_slice_index(node, rank, begin, end, strides):
    """The numpy index tuple that TensorFlow's StridedSlice describes."""
    bm, em = attr_i(node, "begin_mask"), attr_i(node, "end_mask")
    elm, nam, sam = attr_i(node, "ellipsis_mask"), attr_i(node, "new_axis_mask"), attr_i(node, "shrink_axis_mask")
    index = []
    for i in range(len(begin)):
        bit = 1 << i
        if elm & bit:
            index.append(Ellipsis)
        elif nam & bit:
            index.append(np.newaxis)
        elif sam & bit:
            index.append(int(begin[i]))
        else:
            index.append(slice(None if bm & bit else int(begin[i]),
                               None if em & bit else int(end[i]), int(strides[i])))
    return tuple(index)


def input_axis_slices(index, shape):
    """(axis, start, end, step) per sliced input axis of a basic numpy index."""
    rank = len(shape)
    consumed = sum(1 for e in index if e is not np.newaxis and e is not Ellipsis)
    out, axis = [], 0
    for e in index:
        if e is np.newaxis:
            continue
        if e is Ellipsis:
            axis += rank - consumed
            continue
        dim = shape[axis]
        if isinstance(e, int):
            k = e % dim
            out.append((axis, k, k + 1, 1))
        else:
            start, stop, step = e.indices(dim)
            if step < 0 and stop < 0:
                stop = -(1 << 62)
            out.append((axis, start, stop, step))
        axis += 1
    return out


def conv_pads(node, in_hw, k_hw, strides, dilations):
    padding = attr_s(node, "padding")
    if padding == "VALID":
        return [0, 0, 0, 0]
    if padding != "SAME":
        raise SystemExit(f"padding {padding} is not supported")
    begins, ends = [], []
    for size, k, s, d in zip(in_hw, k_hw, strides, dilations):
        out = -(-size // s)
        total = max((out - 1) * s + (k - 1) * d + 1 - size, 0)
        begins.append(total // 2)
        ends.append(total - total // 2)
    return begins + ends


def conv2d_nhwc(x, w, strides, dilations, pads):
    """Reference NHWC convolution with HWIO weights (float64 accumulation)."""
    x = np.pad(x, ((0, 0), (pads[0], pads[2]), (pads[1], pads[3]), (0, 0)))
    kh, kw, _, _ = w.shape
    sh, sw = strides
    dh, dw = dilations
    span_h, span_w = (kh - 1) * dh + 1, (kw - 1) * dw + 1
    windows = np.lib.stride_tricks.sliding_window_view(x, (span_h, span_w), axis=(1, 2))
    windows = windows[:, ::sh, ::sw, :, ::dh, ::dw]
    return np.einsum("nhwcij,ijco->nhwo", windows.astype(np.float64), w.astype(np.float64)).astype(np.float32)


class Converter:
    def __init__(self):
        self.nodes = []
        self.initializers = []
        self.counter = 0

    def fresh(self, base):
        self.counter += 1
        return f"{base}/_{self.counter}"

    def const(self, array, base="const"):
        name = self.fresh(base)
        self.initializers.append(numpy_helper.from_array(np.asarray(array), name))
        return name

    def ints(self, values, base="ints"):
        return self.const(np.asarray(values, dtype=np.int64), base)

    def emit(self, op, inputs, output=None, **attrs):
        output = output or self.fresh(op)
        self.nodes.append(helper.make_node(op, inputs, [output], **attrs))
        return output

    def reshape(self, x, shape, output=None):
        return self.emit("Reshape", [x, self.ints(shape, "shape")], output)


def convert(folder, out_path):
    model = json.load(open(os.path.join(folder, "model.json")))
    graph = model["modelTopology"]
    weights = load_weights(folder, model["weightsManifest"])

    rng = np.random.default_rng(20240611)
    sample = (rng.standard_normal(INPUT_SHAPE) * 0.1).astype(np.float32)

    c = Converter()
    value = {}    # node name -> numpy value on the sample input
    dynamic = {}  # node name -> ONNX tensor name, for values that depend on the input

    def operand(ref):
        """ONNX name of an input: the dynamic tensor, or an initializer of the folded value."""
        name = input_node(ref)
        if name in dynamic:
            return dynamic[name]
        v = value[name]
        if v.dtype == np.int32:
            v = v.astype(np.int64)
        return c.const(v, name)

    for node in topo_order(graph["node"]):
        op, name = node["op"], node["name"]
        refs = node.get("input", [])
        args = [value[input_node(r)] for r in refs]
        is_dyn = [input_node(r) in dynamic for r in refs]
        out = None

        if op == "Const":
            if name in weights:
                out = weights[name]
            else:
                t = node["attr"]["value"]["tensor"]
                dims = [int(d["size"]) for d in t.get("tensorShape", {}).get("dim", [])]
                dtype = TF_DTYPES[t["dtype"]]
                if dims and int(np.prod(dims)) != 0:
                    raise SystemExit(f"constant {name} has no weight data")
                out = np.zeros(dims, dtype=dtype)
            value[name] = out
            continue
        if op == "Placeholder":
            value[name] = sample
            dynamic[name] = INPUT_NAME
            continue
        if op == "Shape":
            value[name] = np.asarray(args[0].shape, dtype=np.int32)
            continue

        # numpy evaluation
        if op == "Identity":
            out = args[0]
        elif op in ("Reshape",):
            out = args[0].reshape([int(v) for v in args[1]])
        elif op == "ExpandDims":
            out = np.expand_dims(args[0], int(args[1]))
        elif op == "Squeeze":
            dims = attr_ints(node, "squeeze_dims")
            out = np.squeeze(args[0], axis=tuple(dims)) if dims else np.squeeze(args[0])
        elif op == "Transpose":
            out = np.transpose(args[0], [int(v) for v in args[1]])
        elif op == "StridedSlice":
            index = strided_slice_index(node, args[0].ndim, args[1], args[2], args[3])
            out = args[0][index]
            out = np.array(out, dtype=args[0].dtype)
        elif op == "Pad":
            out = np.pad(args[0], [(int(a), int(b)) for a, b in args[1]])
        elif op == "MirrorPad":
            mode = attr_s(node, "mode")
            if mode != "REFLECT":
                raise SystemExit(f"MirrorPad mode {mode} is not supported")
            out = np.pad(args[0], [(int(a), int(b)) for a, b in args[1]], mode="reflect")
        elif op == "Pack":
            out = np.stack(args, axis=attr_i(node, "axis"))
        elif op == "ConcatV2":
            out = np.concatenate(args[:-1], axis=int(args[-1]))
        elif op == "Neg":
            out = -args[0]
        elif op == "Sigmoid":
            out = (1.0 / (1.0 + np.exp(-args[0].astype(np.float64)))).astype(np.float32)
        elif op == "Square":
            out = args[0] * args[0]
        elif op == "Sqrt":
            out = np.sqrt(args[0])
        elif op == "Log":
            out = np.log(args[0])
        elif op == "Mul":
            out = args[0] * args[1]
        elif op in ("Add", "AddV2"):
            out = args[0] + args[1]
        elif op == "Sub":
            out = args[0] - args[1]
        elif op == "DivNoNan":
            with np.errstate(divide="ignore", invalid="ignore"):
                out = np.where(args[1] == 0, np.float32(0), args[0] / np.where(args[1] == 0, 1, args[1]))
            out = out.astype(np.float32)
        elif op in ("Sum", "Min", "Max"):
            axes = tuple(int(v) for v in np.atleast_1d(args[1]))
            fn = {"Sum": np.sum, "Min": np.min, "Max": np.max}[op]
            out = fn(args[0], axis=axes, keepdims=attr_b(node, "keep_dims")).astype(args[0].dtype)
        elif op in ("Conv2D", "_FusedConv2D"):
            if attr_s(node, "data_format") not in (None, "NHWC"):
                raise SystemExit(f"{name}: only NHWC convolutions are supported")
            strides = attr_ints(node, "strides")[1:3]
            dilations = (attr_ints(node, "dilations") or [1, 1, 1, 1])[1:3]
            w = args[1]
            pads = conv_pads(node, args[0].shape[1:3], w.shape[0:2], strides, dilations)
            out = conv2d_nhwc(args[0], w, strides, dilations, pads)
            fused = attr_strs(node, "fused_ops") if op == "_FusedConv2D" else []
            if fused not in ([], ["BiasAdd"], ["BiasAdd", "Relu"]):
                raise SystemExit(f"{name}: fused operations {fused} are not supported")
            if fused:
                out = out + args[2]
            if "Relu" in fused:
                out = np.maximum(out, 0)
        else:
            raise SystemExit(f"operation {op} ({name}) is not supported")
        value[name] = np.asarray(out)

        if not any(is_dyn):
            continue  # folded: becomes an initializer where a dynamic operation uses it

        # ONNX emission for values that depend on the input
        x = operand(refs[0])
        target = OUTPUT_NAMES.get(name)
        shape = list(value[name].shape)
        if op == "Identity":
            y = c.emit("Identity", [x], target)
        elif op in ("Reshape", "ExpandDims", "Squeeze"):
            y = c.reshape(x, shape)
        elif op == "Transpose":
            y = c.emit("Transpose", [x], perm=[int(v) for v in args[1]])
        elif op == "StridedSlice":
            index = strided_slice_index(node, args[0].ndim, args[1], args[2], args[3])
            parts = input_axis_slices(index, args[0].shape)
            y = c.emit("Slice", [x, c.ints([p[1] for p in parts]), c.ints([p[2] for p in parts]),
                                 c.ints([p[0] for p in parts]), c.ints([p[3] for p in parts])])
            y = c.reshape(y, shape)
        elif op in ("Pad", "MirrorPad"):
            pads = [int(a) for a, _ in args[1]] + [int(b) for _, b in args[1]]
            mode = "reflect" if op == "MirrorPad" else "constant"
            y = c.emit("Pad", [x, c.ints(pads, "pads")], mode=mode)
        elif op == "Pack":
            axis = attr_i(node, "axis")
            axis = axis if axis >= 0 else axis + args[0].ndim + 1
            pieces = []
            for r, a in zip(refs, args):
                s = list(a.shape)
                s.insert(axis, 1)
                pieces.append(c.reshape(operand(r), s))
            y = c.emit("Concat", pieces, axis=axis)
        elif op == "ConcatV2":
            y = c.emit("Concat", [operand(r) for r in refs[:-1]], axis=int(args[-1]))
        elif op in ("Neg", "Sigmoid", "Sqrt", "Log"):
            y = c.emit(op, [x])
        elif op == "Square":
            y = c.emit("Mul", [x, x])
        elif op in ("Mul", "Add", "AddV2", "Sub"):
            onnx_op = {"Mul": "Mul", "Add": "Add", "AddV2": "Add", "Sub": "Sub"}[op]
            y = c.emit(onnx_op, [x, operand(refs[1])])
        elif op == "DivNoNan":
            d = operand(refs[1])
            zero = c.const(np.zeros([], dtype=np.float32), "zero")
            one = c.const(np.ones([], dtype=np.float32), "one")
            is_zero = c.emit("Equal", [d, zero])
            safe = c.emit("Where", [is_zero, one, d])
            y = c.emit("Where", [is_zero, zero, c.emit("Div", [x, safe])])
        elif op in ("Sum", "Min", "Max"):
            axes = [int(v) for v in np.atleast_1d(args[1])]
            keep = 1 if attr_b(node, "keep_dims") else 0
            if op == "Sum":
                y = c.emit("ReduceSum", [x, c.ints(axes, "axes")], keepdims=keep)
            else:
                y = c.emit("Reduce" + op, [x], axes=axes, keepdims=keep)
        elif op in ("Conv2D", "_FusedConv2D"):
            strides = attr_ints(node, "strides")[1:3]
            dilations = (attr_ints(node, "dilations") or [1, 1, 1, 1])[1:3]
            w = args[1]
            pads = conv_pads(node, args[0].shape[1:3], w.shape[0:2], strides, dilations)
            if is_dyn[1]:
                raise SystemExit(f"{name}: convolution weights must be constant")
            nchw = c.emit("Transpose", [x], perm=[0, 3, 1, 2])
            inputs = [nchw, c.const(np.transpose(w, (3, 2, 0, 1)).astype(np.float32), name + "/kernel")]
            fused = attr_strs(node, "fused_ops") if op == "_FusedConv2D" else []
            if fused:
                inputs.append(c.const(args[2].astype(np.float32), name + "/bias"))
            conv = c.emit("Conv", inputs, kernel_shape=list(w.shape[0:2]), strides=list(strides),
                          dilations=list(dilations), pads=pads)
            if "Relu" in fused:
                conv = c.emit("Relu", [conv])
            y = c.emit("Transpose", [conv], perm=[0, 2, 3, 1])
        else:
            raise SystemExit(f"operation {op} ({name}) is not supported on the audio path")
        if target and y != target:
            y = c.emit("Identity", [y], target)
        dynamic[name] = y

    missing = [n for n in OUTPUT_NAMES if n not in dynamic]
    if missing:
        raise SystemExit(f"graph outputs {missing} were not produced")

    outputs = [helper.make_tensor_value_info(OUTPUT_NAMES[n], TensorProto.FLOAT, list(value[n].shape))
               for n in ("Identity", "Identity_1", "Identity_2")]
    onnx_graph = helper.make_graph(
        c.nodes, "basic_pitch",
        [helper.make_tensor_value_info(INPUT_NAME, TensorProto.FLOAT, list(INPUT_SHAPE))],
        outputs, c.initializers)
    onnx_model = helper.make_model(onnx_graph, producer_name="murrel-quindle-tfjs-convert",
                                   opset_imports=[helper.make_opsetid("", OPSET)])
    onnx_model.ir_version = 8
    onnx.checker.check_model(onnx_model)

    os.makedirs(os.path.dirname(os.path.abspath(out_path)), exist_ok=True)
    tmp = os.path.join(os.path.dirname(os.path.abspath(out_path)), "." + os.path.basename(out_path) + ".tmp")
    with open(tmp, "wb") as f:
        f.write(onnx_model.SerializeToString())
        f.flush()
        os.fsync(f.fileno())
    os.replace(tmp, out_path)


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: convert_basic_pitch.py <tfjs model folder> <output.onnx>")
    convert(sys.argv[1], sys.argv[2])


if __name__ == "__main__":
    main()
