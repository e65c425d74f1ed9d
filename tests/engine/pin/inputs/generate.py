#!/usr/bin/env python3
# Writes small generated room impulse responses as 16-bit WAV: a direct sound, a few reflections,
# two decaying room modes and a decaying diffuse tail.
import math, random, struct, sys, wave

def room(path, fs, frames, delay, modes, seed):
    rnd = random.Random(seed)
    x = [0.0] * frames
    d = int(delay * fs)
    x[d] = 0.6
    for t, g in ((0.0031, -0.3), (0.0057, 0.22), (0.0112, -0.15), (0.0175, 0.1)):
        x[d + int(t * fs)] += g
    for f, a, tau in modes:
        for n in range(d, frames):
            t = (n - d) / fs
            x[n] += a * math.exp(-t / tau) * math.sin(2 * math.pi * f * t)
    for n in range(d + int(0.02 * fs), frames):
        t = (n - d) / fs
        x[n] += 0.01 * math.exp(-t / 0.09) * (rnd.random() * 2 - 1)
    peak = max(abs(v) for v in x)
    with wave.open(path, "wb") as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(fs)
        w.writeframes(b"".join(struct.pack("<h", int(round(v / peak * 0.8 * 32767))) for v in x))

# Run in this folder; the files it wrote are committed, so the pin does not depend on it.
room("room_44k1.wav", 44100, 30000, 0.004, [(47.0, 0.0006, 0.25), (118.0, 0.0004, 0.12)], 1)
room("pos1.wav", 48000, 24000, 0.003, [(45.0, 0.0006, 0.25), (120.0, 0.0004, 0.12)], 2)
room("pos2.wav", 48000, 24000, 0.0042, [(45.0, 0.0007, 0.25), (75.0, 0.0004, 0.15)], 3)
room("pos3.wav", 48000, 24000, 0.0036, [(52.0, 0.0005, 0.2), (120.0, 0.0005, 0.12)], 4)
