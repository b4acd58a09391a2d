#!/usr/bin/python3
# Writes the program's two short sounds as 16-bit mono WAV files beside this script: "knock", two
# soft knocks on wood, and "lock", the click of a lock. They are made here from damped tones and a
# fixed noise, so the files are the same every time the script runs.
import math
import random
import struct
import wave
from pathlib import Path

RATE = 22050


def damped(frequency, seconds, decay, amplitude):
    count = int(RATE * seconds)
    return [amplitude * math.sin(2 * math.pi * frequency * i / RATE) * math.exp(-i / (decay * RATE)) for i in range(count)]


def noise(seconds, decay, amplitude, seed):
    generator = random.Random(seed)
    count = int(RATE * seconds)
    return [amplitude * generator.uniform(-1, 1) * math.exp(-i / (decay * RATE)) for i in range(count)]


def mix(length, *parts):
    samples = [0.0] * int(RATE * length)
    for start, part in parts:
        offset = int(RATE * start)
        for i, value in enumerate(part):
            if offset + i < len(samples):
                samples[offset + i] += value
    return samples


def write(name, samples):
    with wave.open(str(Path(__file__).with_name(name)), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, round(s * 32767)))) for s in samples))


def knock(start):
    return [(start, damped(170, 0.12, 0.025, 0.55)), (start, damped(340, 0.06, 0.01, 0.2)),
            (start, noise(0.02, 0.004, 0.25, int(start * 1000)))]


write("knock.wav", mix(0.42, *knock(0.0), *knock(0.2)))
write("lock.wav", mix(0.3, (0.0, noise(0.015, 0.003, 0.6, 7)), (0.0, damped(2400, 0.05, 0.008, 0.35)),
                      (0.09, noise(0.02, 0.004, 0.7, 11)), (0.09, damped(1500, 0.08, 0.015, 0.45))))
