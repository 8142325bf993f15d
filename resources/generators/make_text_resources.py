#!/usr/bin/python3
"""Writes the text resources: the SVG icons, the three number tables and the makefile notes.

Only the standard library is used and every number is computed deterministically, so a rerun
gives the same bytes. With --check nothing is written: the script compares its output with the
committed files and exits 1 when one differs.

usage: make_text_resources.py [--check] [files-dir]

Icons are drawn in opaque black (#000000) so that the editor can recolour them. Where the product
expects a fixed byte size for an icon, the document is padded with a comment to that size.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def fmt(v):
    text = f'{v:.2f}'.rstrip('0').rstrip('.')
    return '0' if text in ('-0', '') else text


def poly(points):
    return 'M' + ' '.join(f'{fmt(x)} {fmt(y)}' for x, y in points) + 'Z'


def circle(cx, cy, r, clockwise=True):
    sweep = 1 if clockwise else 0
    return (f'M{fmt(cx - r)} {fmt(cy)}a{fmt(r)} {fmt(r)} 0 1 {sweep} {fmt(2 * r)} 0'
            f'a{fmt(r)} {fmt(r)} 0 1 {sweep} {fmt(-2 * r)} 0Z')


def rounded_rect(x, y, w, h, r):
    return (f'M{fmt(x + r)} {fmt(y)}h{fmt(w - 2 * r)}a{fmt(r)} {fmt(r)} 0 0 1 {fmt(r)} {fmt(r)}'
            f'v{fmt(h - 2 * r)}a{fmt(r)} {fmt(r)} 0 0 1 {fmt(-r)} {fmt(r)}h{fmt(-(w - 2 * r))}'
            f'a{fmt(r)} {fmt(r)} 0 0 1 {fmt(-r)} {fmt(-r)}v{fmt(-(h - 2 * r))}a{fmt(r)} {fmt(r)} 0 0 1 {fmt(r)} {fmt(-r)}Z')


def svg(view_w, view_h, paths, size=None):
    body = ''.join(f'<path fill="#000000" fill-rule="evenodd" d="{d}"/>' for d in paths)
    text = (f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {view_w} {view_h}">'
            f'{body}</svg>\n')
    if size is not None:
        missing = size - len(text.encode())
        if missing >= 8:
            text = text.replace('</svg>', '<!--' + ' ' * (missing - 7) + '--></svg>')
        elif missing != 0:
            raise ValueError(f'icon is {len(text.encode())} bytes, expected at most {size - 8} or exactly {size}')
        assert len(text.encode()) == size
    return text


def gear(cx, cy, outer, inner, hole, teeth, phase=0.0):
    points = []
    for i in range(teeth * 4):
        angle = phase + 2 * math.pi * i / (teeth * 4)
        radius = outer if i % 4 in (1, 2) else inner
        points.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))
    return poly(points) + circle(cx, cy, hole)


def icons():
    out = {}
    chevron = [(240, 32), (300, 92), (136, 256), (300, 420), (240, 480), (16, 256)]
    out['chevron-left.svg'] = svg(320, 512, [poly(chevron)])
    out['chevron-right.svg'] = svg(320, 512, [poly([(320 - x, y) for x, y in chevron])])
    # Three diagonal grip bars in the bottom-right corner.
    grip = []
    for k in (0, 1, 2):
        a = 120 + k * 130
        grip.append(poly([(512, a), (512, a + 70), (a + 70, 512), (a, 512)]))
    out['corner.svg'] = svg(512, 512, grip)
    # A rounded speech bubble with two eyes.
    out['discord.svg'] = svg(640, 512, [
        rounded_rect(48, 64, 544, 320, 120)
        + 'M200 384l-40 96 140-96Z' + circle(232, 224, 44) + circle(408, 224, 44)], size=1375)
    out['download.svg'] = svg(512, 512, [
        poly([(216, 32), (296, 32), (296, 240), (376, 240), (256, 376), (136, 240), (216, 240)]),
        poly([(32, 352), (96, 352), (96, 416), (416, 416), (416, 352), (480, 352), (480, 480), (32, 480)])], size=522)
    out['envelope.svg'] = svg(512, 512, [
        rounded_rect(32, 96, 448, 320, 32) + poly([(80, 144), (256, 280), (432, 144), (432, 190), (256, 326), (80, 190)])])
    # A lower-case f in a circle.
    out['facebook.svg'] = svg(512, 512, [
        circle(256, 256, 240) + 'M224 448V288h-56v-64h56v-48c0-64 40-96 96-96h48v64h-40c-16 0-24 8-24 24v56h64l-12 64h-52v160Z'],
        size=365)
    # A camera outline: rounded square ring, lens ring and a small flash dot.
    out['instagram.svg'] = svg(448, 512, [
        rounded_rect(16, 48, 416, 416, 112) + rounded_rect(64, 96, 320, 320, 72),
        circle(224, 256, 104) + circle(224, 256, 64), circle(340, 140, 28)], size=1010)
    key_bow = circle(160, 256, 128) + circle(128, 256, 40)
    out['key.svg'] = svg(512, 512, [key_bow + poly([(272, 224), (496, 224), (496, 336), (440, 336), (440, 288), (400, 288), (400, 336), (344, 336), (344, 288), (272, 288)])])
    body = rounded_rect(16, 224, 416, 272, 40) + circle(224, 352, 36)
    out['lock-solid.svg'] = svg(448, 512, [
        body, 'M96 224v-72a128 128 0 0 1 256 0v72h-64v-72a64 64 0 0 0-128 0v72Z'])
    out['unlock-solid.svg'] = svg(448, 512, [
        body, 'M96 224v-88a128 128 0 0 1 256 0v8h-64v-8a64 64 0 0 0-128 0v88Z'])
    out['meh-blank.svg'] = svg(512, 512, [circle(256, 256, 240) + circle(176, 208, 32) + circle(336, 208, 32)], size=293)
    out['newspaper.svg'] = svg(576, 512, [
        rounded_rect(96, 48, 448, 416, 32) + rounded_rect(152, 104, 160, 128, 8)
        + 'M352 112h136v40H352ZM352 192h136v40H352ZM152 272h336v40H152ZM152 352h336v40H152Z',
        'M32 144h48v272a24 24 0 0 0 24 24v24h-16a56 56 0 0 1-56-56Z'], size=848)
    out['settings.svg'] = svg(640, 512, [
        gear(232, 272, 200, 160, 64, 8), gear(504, 128, 104, 80, 32, 6, 0.3)], size=2465)
    # A butterfly made of two pairs of wings.
    out['twitter.svg'] = svg(576, 512, [
        'M288 232C248 150 160 72 80 56c-40-8-64 24-48 96 16 64 64 96 144 104-88 24-96 96-40 136 56 40 120-8 152-96Z',
        'M288 232C328 150 416 72 496 56c40-8 64 24 48 96-16 64-64 96-144 104 88 24 96 96 40 136-56 40-120-8-152-96Z'],
        size=499)
    out['youtube.svg'] = svg(576, 512, [rounded_rect(16, 80, 544, 352, 96) + poly([(232, 176), (392, 256), (232, 336)])],
                             size=572)
    return out


def logo():
    """The maker's mark: a V of two facets inside a ring, on a 1500 x 1500 view box."""
    ring = circle(750, 750, 700) + circle(750, 750, 610)
    left = poly([(360, 430), (520, 430), (750, 980), (750, 1230)])
    right = poly([(1140, 430), (980, 430), (750, 980), (750, 1230)])
    # Three small pearl dots above the V.
    dots = circle(750, 330, 60) + circle(600, 360, 40) + circle(900, 360, 40)
    return svg(1500, 1500, [ring, left, right, dots], size=9245)


def title():
    """The product's word mark "NACRE" on a 227.148 x 71.245 view box: geometric capitals on one
    baseline (y 67) with one cap height (y 4)."""
    n = 'M2 67v-63h9l22 42v-42h9v63h-9l-22-42v42Z'
    a = 'M48 67l21-63h8l21 63h-10l-5-15h-20l-5 15ZM66 43h14l-7-21Z'
    cx, cy = 128, 35.5
    c = (f'M{cx + 17} {fmt(cy - 22.3)}A24 31.5 0 1 0 {cx + 17} {fmt(cy + 22.3)}l-5.7-6'
         f'A16 23 0 1 1 {fmt(cx + 11.3)} {fmt(cy - 16.3)}Z')
    r = 'M151 67v-63h20a17.5 17.5 0 0 1 5 34l14 29h-10l-13-27h-7v27ZM160 31h11a9.5 9.5 0 0 0 0-18h-11Z'
    e = 'M196 67v-63h30v9h-21v18h19v9h-19v18h21v9Z'
    return svg('227.148', '71.245', [n, a, c, r, e], size=678)


def kaiser(n, beta):
    def bessel0(x):
        total, term, k = 1.0, 1.0, 1
        while term > 1e-12 * total:
            term *= (x / (2 * k)) ** 2
            total += term
            k += 1
        return total
    return [bessel0(beta * math.sqrt(max(0.0, 1 - (2 * i / (n - 1) - 1) ** 2))) / bessel0(beta) for i in range(n)]


def sinc(x):
    return 1.0 if x == 0 else math.sin(math.pi * x) / (math.pi * x)


def interpolation_table(cutoff, phases=257, taps=16, beta=8.0):
    """Windowed-sinc fractional-delay kernels: row p holds the 16 taps for the fractional
    position p / (phases - 1); each row is normalised to unit DC gain."""
    rows = []
    for p in range(phases):
        frac = p / (phases - 1)
        row = []
        for t in range(taps):
            x = t - (taps / 2 - 1) - frac
            w = 0.5 * (1 + math.cos(math.pi * x / (taps / 2))) if abs(x) < taps / 2 else 0.0
            row.append(cutoff * sinc(cutoff * x) * w)
        total = sum(row)
        rows.append([v / total for v in row])
    return rows


def edge_table(phases=256, taps=16, cutoff=0.9):
    """Band-limited step residuals: row p is the difference between a band-limited unit step
    starting at the fractional position p / phases and the ideal step, over 16 samples."""
    resolution = 64
    n = taps * resolution
    window = kaiser(n + 1, 9.0)
    impulse = [cutoff * sinc(cutoff * (i - n / 2) / resolution) * window[i] for i in range(n + 1)]
    total = sum(impulse)
    step = []
    acc = 0.0
    for v in impulse:
        acc += v / total
        step.append(acc)
    rows = []
    for p in range(phases):
        offset = p / phases
        row = []
        for t in range(taps):
            pos = (t - taps / 2 + 1 - offset) * resolution + n / 2
            i = int(math.floor(pos))
            f = pos - i
            a = step[min(max(i, 0), n)]
            b = step[min(max(i + 1, 0), n)]
            blep = a + (b - a) * f
            ideal = 1.0 if t - taps / 2 + 1 - offset >= 0 else 0.0
            row.append(blep - ideal)
        rows.append(row)
    return rows


def c_table(name, description, rows):
    lines = [f'/* {name}: {description}',
             f'   {len(rows)} rows of {len(rows[0])} single-precision values; written by',
             '   resources/generators/make_text_resources.py. */']
    for row in rows:
        lines.append('{ ' + ', '.join(f'{(0.0 if abs(v) < 1e-12 else v):.9e}f' for v in row) + ' },')
    return '\n'.join(lines) + '\n'


def makefile():
    text = ('# Build notes for the embedded resources.\n'
            '# The files beside this one are generated; rerun the generators after a change.\n\n'
            'GEN = ../../generators\n\n'
            'all: text images spring\n\n'
            'text:\n\t/usr/bin/python3 $(GEN)/make_text_resources.py ..\n\n'
            'images:\n\t/usr/bin/python3 $(GEN)/make_images.py ..\n\n'
            'spring:\n\t$(GEN)/regenerate-spring-ir.sh\n\n'
            '.PHONY: all text images spring\n')
    pad = 471 - len(text.encode())
    assert pad >= 3, pad
    text += '#' + ' ' * (pad - 2) + '\n'
    assert len(text.encode()) == 471
    return text


def outputs():
    files = {f'icons/{name}': text for name, text in icons().items()}
    files['icons/velmora-logo.svg'] = logo()
    files['icons/nacre_title.svg'] = title()
    files['tables/oe05.inc'] = c_table('oe05', 'fractional-delay interpolation kernels, cut-off 0.5 of Nyquist',
                                       interpolation_table(0.5))
    files['tables/oe08.inc'] = c_table('oe08', 'fractional-delay interpolation kernels, cut-off 0.8 of Nyquist',
                                       interpolation_table(0.8))
    files['tables/oedge.inc'] = c_table('oedge', 'band-limited step residuals for 256 fractional edge positions',
                                        edge_table())
    files['tables/makefile'] = makefile()
    return files


def main():
    args = [a for a in sys.argv[1:] if a != '--check']
    check = '--check' in sys.argv[1:]
    root = args[0] if args else os.path.join(HERE, '..', 'files')
    differing = []
    for relative, text in sorted(outputs().items()):
        path = os.path.join(root, relative)
        data = text.encode()
        if check:
            try:
                same = open(path, 'rb').read() == data
            except OSError:
                same = False
            if not same:
                differing.append(relative)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'wb') as f:
                f.write(data)
    if differing:
        print('differs from the generator: ' + ', '.join(differing))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
