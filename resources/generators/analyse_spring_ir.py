#!/usr/bin/python3
"""Measures the spring impulse response: decay (RT60 from the Schroeder integral, overall and per
octave band), left/right correlation, levels, and optionally writes a spectrogram picture.

usage: analyse_spring_ir.py <file.wav> [spectrogram.png]
"""
import struct
import sys

import numpy as np
from scipy import signal


def read_wav24(path):
    data = open(path, 'rb').read()
    assert data[:4] == b'RIFF' and data[8:12] == b'WAVE'
    channels, rate = struct.unpack('<HI', data[22:28])
    bits = struct.unpack('<H', data[34:36])[0]
    assert bits == 24
    raw = np.frombuffer(data[44:], dtype=np.uint8).reshape(-1, 3).astype(np.int32)
    values = raw[:, 0] | (raw[:, 1] << 8) | (raw[:, 2] << 16)
    values = np.where(values >= 1 << 23, values - (1 << 24), values)
    return rate, (values / 8388607.0).reshape(-1, channels).T


def rt60(x, rate):
    energy = np.cumsum((x ** 2)[::-1])[::-1]
    edc = 10 * np.log10(energy / energy[0] + 1e-30)
    start = np.argmax(edc <= -5)
    end = np.argmax(edc <= -35)
    t = np.arange(start, end) / rate
    slope = np.polyfit(t, edc[start:end], 1)[0]
    return -60.0 / slope


def main():
    rate, (left, right) = read_wav24(sys.argv[1])
    print(f'{len(left)} frames at {rate} Hz')
    for name, x in (('left', left), ('right', right)):
        rms = np.sqrt(np.mean(x ** 2))
        onset = np.argmax(np.abs(x) > 0.01 * np.max(np.abs(x))) / rate
        print(f'{name}: peak {20*np.log10(np.max(np.abs(x))):.1f} dBFS, rms {20*np.log10(rms):.1f} dBFS, '
              f'first arrival {onset*1000:.1f} ms, RT60 {rt60(x, rate):.2f} s')
    bands = [125, 250, 500, 1000, 2000, 4000, 8000]
    line = []
    for f in bands:
        sos = signal.butter(4, [f / np.sqrt(2), min(f * np.sqrt(2), rate / 2 * 0.95)], 'bandpass', fs=rate,
                            output='sos')
        line.append(f'{f} Hz {rt60(signal.sosfilt(sos, left), rate):.2f} s')
    print('RT60 by octave (left): ' + ', '.join(line))
    corr = np.sum(left * right) / np.sqrt(np.sum(left ** 2) * np.sum(right ** 2))
    lags = signal.correlate(left, right, mode='full', method='fft')
    mid = len(left) - 1
    window = lags[mid - rate // 100: mid + rate // 100 + 1]
    peak_corr = np.max(np.abs(window)) / np.sqrt(np.sum(left ** 2) * np.sum(right ** 2))
    print(f'L/R correlation at lag 0: {corr:.3f}; largest within +-10 ms: {peak_corr:.3f}')
    tail = slice(rate // 2, rate * 2)
    ct = np.sum(left[tail] * right[tail]) / np.sqrt(np.sum(left[tail] ** 2) * np.sum(right[tail] ** 2))
    print(f'L/R correlation of the tail 0.5..2 s: {ct:.3f}')
    for name, x in (('left', left), ('right', right)):
        win = rate // 100
        env = 10 * np.log10(np.convolve(x ** 2, np.ones(win) / win, 'same') + 1e-20)
        t = np.arange(len(x)) / rate
        part = (t > 0.2) & (t < 2.5)
        fit = np.polyval(np.polyfit(t[part], env[part], 1), t[part])
        print(f'{name}: echo ripple of the decay (10 ms RMS around its fit) {np.std(env[part] - fit):.2f} dB')
    spectrum = np.abs(np.fft.rfft(left)) + np.abs(np.fft.rfft(right))
    freqs = np.fft.rfftfreq(len(left), 1 / rate)
    centroid = np.sum(spectrum * freqs) / np.sum(spectrum)
    print(f'spectral centroid {centroid:.0f} Hz')

    if len(sys.argv) > 2:
        import cairo
        f, t, s = signal.spectrogram(left[: rate], fs=rate, nperseg=1024, noverlap=984)
        db = 10 * np.log10(s + 1e-14)
        db = np.clip((db - (db.max() - 70)) / 70, 0, 1)
        keep = f <= 12000
        img = np.repeat((255 * db[keep][::-1]).astype(np.uint8), 2, axis=0)
        h, w = img.shape
        surface = cairo.ImageSurface(cairo.FORMAT_RGB24, w, h)
        buf = np.ndarray(shape=(h, surface.get_stride() // 4), dtype=np.uint32, buffer=surface.get_data())
        v = img.astype(np.uint32)
        buf[:, :w] = (v << 16) | (v << 8) | v
        surface.mark_dirty()
        surface.write_to_png(sys.argv[2])


if __name__ == '__main__':
    main()
