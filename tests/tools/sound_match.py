#!/usr/bin/python3
"""What a WAV file holds against what it should hold.

sound_match.py HEARD EXPECTED MIN_CORRELATION SLACK
  HEARD and EXPECTED are 16-bit WAV files of one rate. Exits 0 when HEARD, shifted by the best
  lag within 0.1 s, correlates with EXPECTED at MIN_CORRELATION or more (all channels
  interleaved) and their lengths differ by at most SLACK seconds; else says why and exits 1.
sound_match.py HEARD --onset
  Prints the time in seconds of the first sample above 1/100 of full scale.
"""
import sys
import wave

import numpy


def read(path):
    with wave.open(path, "rb") as f:
        if f.getsampwidth() != 2:
            sys.exit(f"sound_match: {path}: not 16-bit")
        data = numpy.frombuffer(f.readframes(f.getnframes()), dtype="<i2").astype(numpy.float64)
        return data.reshape(-1, f.getnchannels()), f.getframerate()


def best_correlation(heard, expected, search):
    # Normalised cross-correlation of whole frames (all channels), for lags of heard behind
    # expected within +-search frames.
    n = 1
    while n < len(heard) + len(expected):
        n *= 2
    total = numpy.zeros(n)
    for c in range(heard.shape[1]):
        total += numpy.fft.irfft(numpy.fft.rfft(heard[:, c], n) * numpy.conj(numpy.fft.rfft(expected[:, c], n)), n)
    lags = numpy.concatenate([numpy.arange(0, search + 1), numpy.arange(-search, 0)])
    values = total[lags % n]
    energy = numpy.sqrt(numpy.sum(heard * heard) * numpy.sum(expected * expected))
    if energy == 0:
        return 0.0, 0
    i = int(numpy.argmax(values))
    return float(values[i] / energy), int(lags[i])


def main(argv):
    heard, rate = read(argv[0])
    if len(argv) == 2 and argv[1] == "--onset":
        loud = numpy.nonzero(numpy.abs(heard).max(axis=1) > 327)[0]
        if len(loud) == 0:
            sys.exit(f"sound_match: {argv[0]}: silent")
        print(f"{loud[0] / rate:.4f}")
        return 0
    expected, expected_rate = read(argv[1])
    least, slack = float(argv[2]), float(argv[3])
    if rate != expected_rate or heard.shape[1] != expected.shape[1]:
        print(f"sound_match: {argv[0]} is {rate} Hz x {heard.shape[1]}, {argv[1]} {expected_rate} Hz x {expected.shape[1]}")
        return 1
    correlation, lag = best_correlation(heard, expected, rate // 10)
    heard_s, expected_s = len(heard) / rate, len(expected) / rate
    verdict = correlation >= least and abs(heard_s - expected_s) <= slack
    print(f"sound_match: {argv[0]}: {heard_s:.3f} s against {expected_s:.3f} s, correlation {correlation:.5f} "
          f"at a lag of {lag} frames: {'holds' if verdict else 'FAILS'} (at least {least}, within {slack} s)")
    return 0 if verdict else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
