#!/usr/bin/env python3
"""Writes a tiny Piper-shaped voice (model.onnx + tokens.txt) for the speech tests and the speech benchmark.

The graph answers every phoneme id with a fixed block of samples, scaled by the id, so the runtime's whole path
(front end, phoneme ids, session, samples) runs for real while the result stays predictable. `--heavy N` adds N
rounds of a 256 x 256 matrix product per call, for a voice whose synthesis takes a measurable time.

Only the standard library: the ONNX protobuf messages are written by hand.
"""
import argparse
import math
import os
import struct
import sys

SAMPLES_PER_ID = 256
SAMPLE_RATE = 22050


def varint(n):
    n &= (1 << 64) - 1
    out = bytearray()
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def key(field, wire):
    return varint((field << 3) | wire)


def f_int(field, n):
    return key(field, 0) + varint(n)


def f_bytes(field, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    return key(field, 2) + varint(len(data)) + data


def f_float(field, x):
    return key(field, 5) + struct.pack("<f", x)


# TensorProto data types
FLOAT, INT64 = 1, 7


def tensor(name, dims, dtype, raw):
    msg = b"".join(f_int(1, d) for d in dims)
    return msg + f_int(2, dtype) + f_bytes(8, name) + f_bytes(9, raw)


def attr_int(name, value):
    return f_bytes(1, name) + f_int(3, value) + f_int(20, 2)


def attr_tensor(name, t):
    return f_bytes(1, name) + f_bytes(5, t) + f_int(20, 4)


def node(op, inputs, outputs, attrs=()):
    msg = b"".join(f_bytes(1, i) for i in inputs) + b"".join(f_bytes(2, o) for o in outputs)
    msg += f_bytes(4, op)
    return msg + b"".join(f_bytes(5, a) for a in attrs)


def value_info(name, elem, dims):
    shape = b""
    for d in dims:
        dim = f_int(1, d) if isinstance(d, int) else f_bytes(2, d)
        shape += f_bytes(1, dim)
    tensor_type = f_int(1, elem) + f_bytes(2, shape)
    return f_bytes(1, name) + f_bytes(2, f_bytes(1, tensor_type))


def const(name, dims, dtype, raw):
    return node("Constant", [], [name], [attr_tensor("value", tensor(name + "_v", dims, dtype, raw))])


def build_model(heavy):
    wave = [0.01 * math.sin(2 * math.pi * k / 32.0) for k in range(SAMPLES_PER_ID)]
    nodes = [
        node("Cast", ["input"], ["xf"], [attr_int("to", FLOAT)]),
        const("axes", [1], INT64, struct.pack("<q", 2)),
        node("Unsqueeze", ["xf", "axes"], ["xu"]),
        const("one", [], FLOAT, struct.pack("<f", 1.0)),
        node("Add", ["xu", "one"], ["xa"]),
        const("wave", [1, 1, SAMPLES_PER_ID], FLOAT, struct.pack("<%df" % SAMPLES_PER_ID, *wave)),
        node("Mul", ["xa", "wave"], ["blocks"]),
        const("flat", [3], INT64, struct.pack("<3q", 1, 1, -1)),
    ]
    last = "blocks"
    if heavy > 0:
        # A square matrix of 1/256 built at run time (the file stays small; its square is itself, so the values
        # neither grow nor fall into slow denormals), multiplied in `heavy` rounds; the product is
        # scaled to zero and added back, so the samples are the light model's.
        nodes += [
            const("msize", [2], INT64, struct.pack("<2q", 256, 256)),
            node("ConstantOfShape", ["msize"], ["m"],
                 [attr_tensor("value", tensor("mval", [1], FLOAT, struct.pack("<f", 1.0 / 256)))]),
            # Tied to the input, so the session cannot fold the rounds away when it loads.
            const("zero", [], FLOAT, struct.pack("<f", 0.0)),
            node("ReduceSum", ["xf"], ["xsum"], [attr_int("keepdims", 0)]),
            node("Mul", ["xsum", "zero"], ["xzero"]),
            node("Add", ["m", "xzero"], ["m_in"]),
        ]
        cur = "m_in"
        for i in range(heavy):
            nodes.append(node("MatMul", [cur, "m"], ["mm%d" % i]))
            cur = "mm%d" % i
        nodes += [
            node("ReduceSum", [cur], ["msum"], [attr_int("keepdims", 0)]),
            node("Mul", ["msum", "zero"], ["mzero"]),
            node("Add", ["blocks", "mzero"], ["blocks2"]),
        ]
        last = "blocks2"
    nodes.append(node("Reshape", [last, "flat"], ["output"]))

    graph = b"".join(f_bytes(1, n) for n in nodes)
    graph += f_bytes(2, "test_voice")
    graph += f_bytes(11, value_info("input", INT64, [1, "n"]))
    graph += f_bytes(11, value_info("input_lengths", INT64, [1]))
    graph += f_bytes(11, value_info("scales", FLOAT, [3]))
    graph += f_bytes(12, value_info("output", FLOAT, [1, 1, "t"]))

    meta = {
        "model_type": "vits",
        "comment": "piper",
        "language": "English",
        "voice": "en-us",
        "has_espeak": "1",
        "n_speakers": "1",
        "sample_rate": str(SAMPLE_RATE),
        "add_blank": "1",
    }
    model = f_int(1, 8)  # IR version
    model += f_bytes(8, f_bytes(1, "") + f_int(2, 13))  # default opset 13
    model += f_bytes(2, "velmora-test-voice")
    model += f_bytes(7, graph)
    for k, v in meta.items():
        model += f_bytes(14, f_bytes(1, k) + f_bytes(2, v))
    return model


def tokens():
    # The pad, start and end marks, the blank, the punctuation the phonemiser keeps, ASCII letters and the IPA
    # letters and marks (U+0250..U+02FF plus the Latin-1 and a few extended letters IPA borrows).
    symbols = ["_", "^", "$", " "]
    symbols += list("!'(),-.:;?")
    symbols += [chr(c) for c in range(ord("a"), ord("z") + 1)]
    symbols += list("æçðøħŋœǀǁǂǃβθχᵻⱱ")
    symbols += [chr(c) for c in range(0x250, 0x300) if chr(c) not in symbols]
    symbols += ["\u0303", "\u0329", "\u032a", "\u032f", "\u0361", "↓", "↑", "→", "↗", "↘"]
    return "".join("%s %d\n" % (s, i) for i, s in enumerate(symbols))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("out_dir")
    ap.add_argument("--heavy", type=int, default=0, help="rounds of extra work per synthesis call")
    ap.add_argument("--bad-tokens", action="store_true", help="write a tokens.txt the runtime cannot read")
    args = ap.parse_args()
    os.makedirs(args.out_dir, exist_ok=True)
    with open(os.path.join(args.out_dir, "model.onnx"), "wb") as f:
        f.write(build_model(args.heavy))
    with open(os.path.join(args.out_dir, "tokens.txt"), "w", encoding="utf-8") as f:
        f.write("this is not a token table\n" if args.bad_tokens else tokens())
    return 0


if __name__ == "__main__":
    sys.exit(main())
