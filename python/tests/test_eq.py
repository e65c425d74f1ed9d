"""ameq.eq: the engine's fit from Python gives what the tool gives for the same input, and the bells
of a response at 44.1 kHz sit where its resonances are."""
import concurrent.futures
import json
import os
import struct
import subprocess

import numpy as np
import pytest

import ameq
import ameq.eq as eq


def find_tool():
    """The built ameq-autoeq: AMEQ_AUTOEQ_TOOL, else beside the libameq of a build tree."""
    tool = os.environ.get("AMEQ_AUTOEQ_TOOL")
    if tool:
        return tool
    build = os.path.dirname(os.path.abspath(ameq.LIBRARY_PATH))
    tool = os.path.join(build, "tools", "autoeq", "ameq-autoeq")
    return tool if os.path.isfile(tool) else None


TOOL = find_tool()
needs_tool = pytest.mark.skipif(TOOL is None, reason="no built ameq-autoeq (AMEQ_AUTOEQ_TOOL)")


def run_tool(tmp_path, *args):
    out = tmp_path / "tool-out"
    done = subprocess.run([TOOL, *map(str, args), "--out", str(out)], capture_output=True,
                          text=True, cwd=tmp_path, timeout=300)
    assert done.returncode == 0, done.stderr
    return out


def lfilter(b, a, x):
    y, u1, u2 = np.empty(len(x)), 0.0, 0.0
    for k, v in enumerate(x):
        u = v - a[1] * u1 - a[2] * u2
        y[k] = b[0] * u + b[1] * u1 + b[2] * u2
        u1, u2 = u, u1
    return y


# The resonances of the test room: (fc, gain dB, Q), as standard sections at the response's rate.
ROOM = [(55.0, 9.0, 4.0), (140.0, 6.0, 3.0), (900.0, -5.0, 2.0), (3200.0, 4.0, 2.5)]


def room_response(freq, ripple=0.0):
    level = sum(ameq.peaking_level_db(fc, g, q, 192000, freq) for fc, g, q in ROOM)
    return level + ripple * np.sin(np.log(freq) * 7.0)


def room_impulse(fs, n=None):
    x = np.zeros(n or fs // 2)
    x[0] = 0.5
    for fc, g, q in ROOM:
        x = lfilter(*ameq.peaking_coeffs(fc, g, q, fs), x)
    return x


def write_float_wav(path, samples, fs):
    """A mono 32-bit float WAV: the tool reads these samples exactly."""
    data = np.asarray(samples, dtype="<f4").tobytes()
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 3, 1, fs, fs * 4, 4, 32) + b"data" + struct.pack("<I", len(data))
    path.write_bytes(header + data)
    return np.asarray(samples, dtype=np.float32).astype(np.float64)


def write_response(path, freq, level, phase=None):
    cols = [freq, level] + ([phase] if phase is not None else [])
    path.write_text("".join(" ".join("%.17g" % v for v in row) + "\n" for row in zip(*cols)))


OPTIONS = [  # (Python keywords, the tool's arguments)
    ({}, []),
    (dict(bells=5, max_q=6, band=(30, 16000), smoothing="1/3", fir_taps=0),
     ["--bells", 5, "--max-q", 6, "--band", 30, 16000, "--smoothing", "1/3", "--fir-taps", 0]),
    (dict(fs=96000, max_boost=3, fir_mode="linear", fir_taps=2048),
     ["--fs", 96000, "--max-boost", 3, "--fir-mode", "linear", "--fir-taps", 2048]),
]


def same_outputs(result, folder, names):
    for name in names:
        assert result.to_bytes(name) == (folder / name).read_bytes(), name


@needs_tool
@pytest.mark.parametrize("kw,args", OPTIONS, ids=["defaults", "limits", "96k-linear"])
def test_fit_of_a_response_is_the_tools(tmp_path, kw, args):
    freq = np.geomspace(5, 23000, 700)
    level = room_response(freq, ripple=0.7)
    phase = -np.degrees(np.unwrap(np.angle(np.exp(-2j * np.pi * freq * 0.002))))
    for with_phase in (False, True):
        path = tmp_path / ("phase.txt" if with_phase else "level.txt")
        write_response(path, freq, level, phase if with_phase else None)
        folder = run_tool(tmp_path, path, *args)
        r = eq.fit(freq, level, phase if with_phase else None, name=str(path), **kw)
        same_outputs(r, folder, ["bells.txt", "response.csv"] + (["fir.wav"] if r.fir.size else []))
        assert len(r.bells) >= 3
        # the formats are the files of the tool's set (fir_RATE.wav among them), then the two others
        assert r.formats[-2:] == ("summary.json", "report.txt")
        assert sorted(r.formats[:-2]) == sorted(os.listdir(folder))
    assert eq.read_response(path).fit(**kw).bells == r.bells  # the text read as the tool reads it


@needs_tool
def test_impulse_response_at_44k1_is_the_tools_and_its_bells_sit_on_the_resonances(tmp_path):
    fs = 44100
    ir = write_float_wav(tmp_path / "room.wav", room_impulse(fs), fs)
    # The whole band at fine resolution: a room's correction leaves narrow detail above its
    # transition alone, and this asks where each bell lands at the 44.1 kHz rate.
    folder = run_tool(tmp_path, "room.wav", "--bells", 6, "--kind", "headphone", "--target", "flat")
    from_file = eq.read_response(tmp_path / "room.wav", name="room.wav").fit(bells=6, kind="headphone", target="flat")
    from_array = eq.fit_impulse(ir, fs, name="room.wav", bells=6, kind="headphone", target="flat")
    same_outputs(from_file, folder, ["bells.txt", "fir.wav", "response.csv"])
    assert from_array.bells == from_file.bells
    r = from_array
    assert r.fit_rate == 48000 and r.input_rate == fs and r.fir_rate == fs
    assert any("resampl" in n for n in r.notes)
    # each resonance gets the bell that undoes it, at its frequency, for the 44.1 kHz rate
    for fc, gain, _ in ROOM:
        near = [b for b in r.bells if abs(np.log2(b[0] / fc)) < 0.1]
        assert near, (fc, gain, r.bells)
        strongest = max(near, key=lambda b: abs(b[1]))  # a broad low bell may sit nearby too
        assert abs(strongest[1] + gain) <= 1.5, (fc, gain, r.bells)
    with pytest.raises(ValueError, match="^fs: the engine fits at 48000 or 96000 Hz.*resample=True"):
        eq.fit_impulse(ir, fs, resample=False)
    assert eq.impulse(ir[:1000], 96000, resample=False).rate == 96000


@needs_tool
def test_average_of_positions_is_the_tools(tmp_path):
    freq = np.geomspace(10, 22000, 500)
    paths = []
    for i, shift in enumerate((0.0, 1.5, -1.0)):
        paths.append(tmp_path / ("pos%d.txt" % i))
        write_response(paths[-1], freq, room_response(freq * 2 ** (shift / 12), ripple=0.5 + i))
    folder = run_tool(tmp_path, *paths, "--weights", "2,1,1", "--average", "db")
    ms = [eq.read_response(p) for p in paths]
    r = eq.fit_average(ms, weights=[2, 1, 1], average="db")
    same_outputs(r, folder, ["bells.txt", "response.csv", "positions.csv"])
    assert r.figures["positions"] == 3 and r.fir.size == 0


def test_result_holds_the_curves_figures_and_files(tmp_path):
    freq = np.geomspace(10, 22000, 400)
    r = eq.fit(freq, room_response(freq), bells=4, fir_taps=1024)
    assert 1 <= len(r.bells) <= 4 and len(r.grid_bells) == len(r.bells)
    assert [b[0] for b in r.bells] == sorted(b[0] for b in r.bells)
    for (fc, gain, q), grid in zip(r.bells, r.grid_bells):
        assert (fc, gain, q) == pytest.approx(ameq.grid_to_standard(*grid, r.fit_rate), rel=1e-12)
    assert r.preamp_db <= 0 and r.figures["preamp_db"] == r.preamp_db
    assert {"measured", "smoothed", "target", "corrected", "bells_eq", "weight"} <= set(r.curves)
    assert all(v.shape == r.freq.shape for v in r.curves.values())
    assert r.freq[0] == 0 and np.all(np.diff(r.freq) > 0)
    assert r.fir.shape == (1024,) and r.fir_rate == 48000
    assert r.figures["rms_after"] < r.figures["rms_before"]
    paths = r.write(tmp_path / "set", formats=["bells.txt", "fir.wav", "summary.json"])
    assert sorted(os.listdir(tmp_path / "set")) == ["bells.txt", "fir.wav", "summary.json"]
    summary = json.loads((tmp_path / "set" / "summary.json").read_text())
    assert str(paths[0]) in json.dumps(summary)
    assert r.to_text("bells.txt").startswith("Preamp: %.1f dB\n" % r.preamp_db)
    assert "# Bells fitted at 48000 Hz" in r.to_text("bells.txt")
    assert r.to_bytes("fir.wav")[:4] == b"RIFF"
    assert r.write(tmp_path / "tool-set") == [str(tmp_path / "tool-set" / f) for f in
                                              ("bells.txt", "fir.wav", "response.csv", "response.svg")]


def test_fits_on_several_threads_at_once_give_the_same_results():
    freq = np.geomspace(10, 22000, 300)
    level = room_response(freq, ripple=0.3)
    alone = eq.fit(freq, level, bells=3, fir_taps=0)
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        results = list(pool.map(lambda _: eq.fit(freq, level, bells=3, fir_taps=0), range(8)))
    for r in results:
        assert r.bells == alone.bells and r.to_bytes("response.csv") == alone.to_bytes("response.csv")


def test_options_come_from_the_engine():
    table = eq.options()
    assert table["max_q"].name == "max-q" and table["bells"].default == "10"
    assert "fit" in eq.__doc__ and "max_q" in eq.__doc__


freq0 = np.geomspace(20, 20000, 50)
MISUSE = [
    # (call, the message's start)
    (lambda: eq.fit(freq0, np.zeros(50), bels=3), "bels: not an option"),
    (lambda: eq.fit(freq0, np.zeros(50), bells=61), "bells:"),
    (lambda: eq.fit(freq0, np.zeros(50), max_q=0), "max_q:"),
    (lambda: eq.fit(freq0, np.zeros(50), band=(2000, 100)), "band:"),
    (lambda: eq.fit(freq0, np.zeros(50), band=5), "band:"),
    (lambda: eq.fit(freq0, np.zeros(50), fs=44100), "fs:"),
    (lambda: eq.fit(freq0, np.zeros(50), bells=[3]), "bells:"),
    (lambda: eq.fit(freq0, np.zeros(49)), "level_db:"),
    (lambda: eq.fit(freq0[::-1], np.zeros(50)), ""),
    (lambda: eq.fit(freq0, np.full(50, np.nan)), ""),
    (lambda: eq.fit_impulse([], 48000), "ir:"),
    (lambda: eq.fit_impulse(np.ones(100), 0), "fs:"),
    (lambda: eq.fit_impulse(np.ones(100), 1000), ""),
    (lambda: eq.fit_impulse(np.ones((2, 100)), 48000), "ir:"),
    (lambda: eq.read_response("100 0\nhello\n"), ""),
    (lambda: eq.read_response(b"100 0\n200 1\nhello\n"), ""),
    (lambda: eq.read_response(12), "path_or_text:"),
    (lambda: eq.fit_average([eq.response(freq0, np.zeros(50))]), "measurements:"),
    (lambda: eq.fit_average([freq0, freq0]), "measurements[0]:"),
    (lambda: eq.fit_average([eq.response(freq0, np.zeros(50))] * 2, weights=[1]), "weights:"),
]


def test_a_path_that_names_no_file_is_not_read_as_text(tmp_path):
    with pytest.raises(FileNotFoundError):
        eq.read_response(str(tmp_path / "room.txt"))


@pytest.mark.parametrize("call,start", MISUSE, ids=[m[1] or str(i) for i, m in enumerate(MISUSE)])
def test_misuse_raises_value_error_with_the_engines_message(call, start):
    with pytest.raises(ValueError) as info:
        call()
    message = str(info.value)
    assert message.startswith(start) and len(message) > len(start) + 10, message
