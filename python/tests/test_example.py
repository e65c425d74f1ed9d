"""The Python example runs as a user would run it, without a display."""
import os
import re
import subprocess
import sys
import wave

import numpy as np
import pytest

import ameq

EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "python",
                       "measure.py")
PNG_MAGIC = b"\x89PNG\r\n\x1a\n"


def run(tmp_path, *args):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p), MPLBACKEND="Agg")
    env.pop("DISPLAY", None)
    out = tmp_path / "plot.png"
    done = subprocess.run([sys.executable, EXAMPLE, *args, "--out", str(out)], capture_output=True,
                          text=True, env=env, cwd=tmp_path, timeout=120)
    assert done.returncode == 0, done.stderr
    assert out.read_bytes()[:8] == PNG_MAGIC and out.stat().st_size > 10000
    return done.stdout


def write_wav(path, samples, fs, width):
    full = float(1 << (8 * width - 1))
    v = np.clip(np.round(samples * full), -full, full - 1).astype(np.int32)
    raw = v.astype("<i2").tobytes() if width == 2 else \
        np.stack([v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF], axis=1).astype(np.uint8).tobytes()
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(width)
        w.setframerate(fs)
        w.writeframes(raw)


def bells_of(out):
    """The printed bells: [(fc, gain dB)]."""
    return [(float(hz), float(db)) for hz, db in re.findall(r"^bell \d+: +([\d.]+) Hz +([-+][\d.]+) dB",
                                                            out, re.M)]


def response_extreme(fs, fc, gain):
    """Where the generated response peaks (gain > 0) or dips within a quarter octave of fc: its
    reflections tilt the low end, which moves the 55 Hz resonance's peak to about 60 Hz."""
    sys.path.insert(0, os.path.dirname(EXAMPLE))
    try:
        import measure
    finally:
        sys.path.pop(0)
    ir = measure.generated_response(fs)
    level = 20 * np.log10(np.abs(np.fft.rfft(ir)) + 1e-12)
    freq = np.fft.rfftfreq(ir.size, 1.0 / fs)
    near = np.abs(np.log2(np.maximum(freq, 1e-9) / fc)) < 0.25
    pick = np.argmax if gain > 0 else np.argmin
    return freq[near][pick(level[near])]


@pytest.mark.parametrize("fs", [48000, 44100])
def test_generated_response_gets_bells_on_its_resonances(tmp_path, fs):
    out = run(tmp_path, "--bells", "6", "--fs", str(fs), "--set", "set")
    assert "bells for %d Hz" % fs in out
    bells = bells_of(out)
    assert len(bells) == 6
    for fc, gain in ((55, 9.0), (140, 6.0), (3200, -5.0)):  # each met by a bell against it
        at = response_extreme(fs, fc, gain)
        assert any(abs(np.log2(hz / at)) < 0.15 and db * gain < 0 for hz, db in bells), (fc, at, bells)
    before, after = map(float, re.search(r"([\d.]+) dB before, ([\d.]+) dB after", out).groups())
    assert after < 0.8 * before
    assert sorted(os.listdir(tmp_path / "set")) == ["bells.txt", "fir.wav", "response.csv",
                                                   "response.svg"]


@pytest.mark.parametrize("width", [2, 3])
def test_wav_impulse_responses_of_16_and_24_bits_at_44k1(tmp_path, width):
    fs = 44100
    t = np.arange(fs // 4) / fs
    ir = np.zeros(t.size)
    ir[0] = 0.9
    ir += 0.05 * np.sin(2 * np.pi * 80 * t) * np.exp(-t / 0.05)  # a decaying low resonance
    write_wav(tmp_path / "ir.wav", ir, fs, width)
    out = run(tmp_path, "ir.wav")
    assert "bells for 44100 Hz" in out
    assert any(abs(np.log2(hz / 80)) < 0.2 and db < 0 for hz, db in bells_of(out)), out


def test_readme_python_sessions_run(tmp_path):
    readme = os.path.join(os.path.dirname(EXAMPLE), "..", "..", "README.md")
    with open(readme, encoding="utf-8") as f:
        fit_session, search_session = re.findall(r"```python\n(.*?)```", f.read(), re.S)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    outputs = []
    for block in (fit_session, search_session):
        done = subprocess.run([sys.executable, "-c", block], capture_output=True, text=True, env=env,
                              cwd=tmp_path, timeout=60)
        assert done.returncode == 0, done.stderr
        outputs.append(done.stdout)
    hz, _, db, _, _, q, _, preamp = outputs[0].split()  # the +9 dB mode at 120 Hz, found and cut
    assert abs(int(hz) - 120) < 10 and float(db) <= -8 and 2 < float(q) < 4 and float(preamp) <= 0
    fc, db, q = map(float, outputs[1].split())  # the same from the library's search, standard form
    assert abs(fc - 120) < 10 and db == -9.0 and q == pytest.approx(
        ameq.effectiveBellQ(12, 2.2) / 10 ** (9 / 40), rel=1e-6)
