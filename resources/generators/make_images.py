#!/usr/bin/python3
"""Draws every PNG resource of the product: the panel background, the effect tray and pedals,
the knob, fader and wheel filmstrips, switches, buttons, the top-bar icons, the padlocks and the
product icon.

All art is drawn at double resolution (the editor shows it at half size) with cairo, anti-aliased,
transparent wherever a control sits on the panel. Filmstrips are vertical: frame i of a 129-frame
strip shows the control at position i / 128 (knobs turn through 270 degrees clockwise from
7 o'clock; faders move from bottom to top); stepped switches show position k in frame k, counted
from the bottom (vertical) or from the left (horizontal).

The look is set by the PALETTE and the style records below; sizes come from SIZES. Random texture
uses fixed seeds and the PNG writer below has fixed settings, so a rerun gives the same bytes with
the same library versions.

usage: make_images.py [--check] [files-dir] [--only NAME ...]

With --check the images are drawn into a temporary folder and compared with the committed ones;
the exit status is 1 when one differs. --only limits the run to files whose path contains one of
the given texts.
"""
import math
import os
import struct
import sys
import tempfile
import zlib

try:
    import cairo
    import numpy as np
except ImportError as missing:  # the check run skips (77) on machines without the drawing packages
    print(f'make_images.py needs python3-cairo and python3-numpy: {missing}')
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))
FRAMES = 129
SWEEP = math.radians(270)
START = math.radians(135)  # angle of frame 0, measured clockwise from 3 o'clock (cairo's y is down)


def hex_rgb(value, alpha=1.0):
    return ((value >> 16) & 255) / 255, ((value >> 8) & 255) / 255, (value & 255) / 255, alpha


PALETTE = {
    'panel': 0x1c1d1f,
    'panel_light': 0x2a2b2e,
    'topbar': 0x121314,
    'accent': 0xffac5c,
    'accent_dark': 0xb86a22,
    'cream': 0xe9e2cf,
    'cream_dark': 0xb9b09a,
    'metal_light': 0xe4e6e8,
    'metal_dark': 0x7b7f84,
    'knob_top': 0x34363a,
    'knob_bottom': 0x0e0f10,
    'pointer': 0xf2efe6,
    'led_red': 0xff3b2f,
    'led_amber': 0xffac5c,
    'led_green': 0x7dff6a,
    'icon_off': 0xb4b4b4,
    'icon_on': 0xffac5c,
    'wood_dark': 0x3a2113,
    'wood_light': 0x6b3d22,
}

# The pedals: body colour, name, and the captions the editor lays over each pedal under its knobs:
# their text colour and the tops of their 20-pixel label rows, in the pedal's on-screen coordinates
# (the picture shows at half size). A legend strip runs behind the caption rows, light under dark
# captions and black under light ones; the name plate sits at the top, right of the on/off switch.
PEDALS = {
    'echo': {'colour': 0x2f6f8f, 'name': 'ECHO', 'caption_colour': 0x9c9ea4, 'caption_rows': (104,)},
    'overdrive': {'colour': 0xb5462a, 'name': 'DRIVE', 'caption_colour': 0x373636, 'caption_rows': (101, 112)},
    'phaser': {'colour': 0x6a4a9a, 'name': 'PHASER', 'caption_colour': 0xb8b8b8, 'caption_rows': (104,)},
    'spring': {'colour': 0x3f7f4f, 'name': 'SPRING', 'caption_colour': 0x373636, 'caption_rows': (104,)},
}
LEGEND_LIGHT = (0xf3eee2, 0xdcd4bf)  # top and bottom of the strip's gradient
LEGEND_DARK = (0x18191b, 0x0c0c0d)

# Knob styles: body radius as a share of the frame's smaller side, cap colours, pointer colour,
# number of grip ridges on the rim and whether a metal skirt is drawn.
KNOBS = {
    'main_knob': dict(size=(94, 94), radius=0.40, cap=(0x3a3c40, 0x17181a), pointer=0xf2efe6, ridges=24, skirt=False),
    'main_knob2': dict(size=(110, 110), radius=0.41, cap=(0x3e4044, 0x18191b), pointer=0xffac5c, ridges=30, skirt=True),
    'tiny_knob': dict(size=(50, 54), radius=0.38, cap=(0x3a3c40, 0x17181a), pointer=0xf2efe6, ridges=0, skirt=False),
    'echo_knob': dict(size=(118, 118), radius=0.38, cap=(0xf0eadb, 0xb9b09a), pointer=0x1b1b1b, ridges=0, skirt=False,
                      chicken=False, cream=True),
    'overdrive_knob': dict(size=(120, 128), radius=0.40, cap=(0x2b2c2f, 0x0c0c0d), pointer=0xff6a4a, ridges=28,
                           skirt=True),
    'phase_knob': dict(size=(119, 118), radius=0.38, cap=(0xf0eadb, 0xb9b09a), pointer=0x1b1b1b, ridges=0, skirt=False,
                       cream=True),
    'spring_knob': dict(size=(90, 88), radius=0.40, cap=(0xd9dcdf, 0x8d9297), pointer=0x141414, ridges=20,
                        skirt=False, metal=True),
    'tone_knob': dict(size=(106, 104), radius=0.38, cap=(0x2b2c2f, 0x0c0c0d), pointer=0xf2efe6, ridges=22,
                      skirt=False),
    'screw_knob': dict(size=(80, 80), radius=0.36, cap=(0xd9dcdf, 0x8d9297), pointer=0x222222, ridges=0, skirt=False,
                       metal=True, slot=True),
}


# ---------------------------------------------------------------- PNG output

def surface_rgba(surface):
    """The surface's pixels as straight-alpha RGBA bytes, shape (h, w, 4)."""
    surface.flush()
    w, h, stride = surface.get_width(), surface.get_height(), surface.get_stride()
    data = np.frombuffer(surface.get_data(), dtype=np.uint8).reshape(h, stride)[:, : w * 4].reshape(h, w, 4)
    b, g, r, a = (data[..., i].astype(np.uint32) for i in range(4))
    safe = np.maximum(a, 1)
    rgb = [np.where(a > 0, np.minimum(255, (c * 255 + safe // 2) // safe), 0) for c in (r, g, b)]
    return np.stack(rgb + [a], axis=-1).astype(np.uint8)


def filter_rows(rows, bpp):
    """PNG row filtering: for each row the filter with the smallest sum of absolute residuals."""
    h = rows.shape[0]
    rows = rows.astype(np.int16)
    previous = np.vstack([np.zeros((1, rows.shape[1]), np.int16), rows[:-1]])
    left = np.hstack([np.zeros((h, bpp), np.int16), rows[:, :-bpp]])
    upper_left = np.hstack([np.zeros((h, bpp), np.int16), previous[:, :-bpp]])
    p = left + previous - upper_left
    pa, pb, pc = np.abs(p - left), np.abs(p - previous), np.abs(p - upper_left)
    paeth = np.where((pa <= pb) & (pa <= pc), left, np.where(pb <= pc, previous, upper_left))
    candidates = [rows, rows - left, rows - previous, rows - (left + previous) // 2, rows - paeth]
    filtered = [(c & 255).astype(np.uint8) for c in candidates]
    cost = np.stack([np.abs(f.astype(np.int8).astype(np.int16)).sum(axis=1) for f in filtered])
    choice = np.argmin(cost, axis=0)
    out = bytearray()
    for y in range(h):
        out.append(int(choice[y]))
        out += filtered[choice[y]][y].tobytes()
    return bytes(out)


def quantise(rgba, colours=256, seed=7):
    """A palette of at most `colours` entries (k-means on a fixed sample of the pixels, with fully
    transparent pixels kept apart) and each pixel's index into it."""
    from scipy.cluster.vq import kmeans2
    from scipy.spatial import cKDTree
    pixels = rgba.reshape(-1, 4).astype(np.float64)
    visible = pixels[pixels[:, 3] > 0]
    rng = np.random.default_rng(seed)
    sample = visible[rng.choice(len(visible), size=min(len(visible), 60000), replace=False)]
    # Alpha weighs more than colour: edges and shadows must stay smooth.
    weight = np.array([1.0, 1.0, 1.0, 1.6])
    centres, _ = kmeans2(sample * weight, colours - 1, iter=12, minit='++', seed=rng)
    palette = np.vstack([[0, 0, 0, 0], np.clip(np.rint(centres / weight), 0, 255)]).astype(np.uint8)
    tree = cKDTree(palette[1:].astype(np.float64) * weight)
    _, nearest = tree.query(pixels * weight)
    index = np.where(pixels[:, 3] == 0, 0, nearest + 1).astype(np.uint8)
    return palette, index.reshape(rgba.shape[:2])


def write_png(surface, path, palette=False):
    """Writes a cairo ARGB32 surface as an 8-bit RGBA PNG, or as a 256-colour palette PNG with
    transparency, with adaptive row filters and zlib level 9 and no time stamp or text chunk."""
    rgba = surface_rgba(surface)
    h, w = rgba.shape[:2]

    def chunk(kind, payload):
        return struct.pack('>I', len(payload)) + kind + payload + struct.pack('>I', zlib.crc32(kind + payload) & 0xffffffff)

    png = b'\x89PNG\r\n\x1a\n'
    if palette:
        colours, index = quantise(rgba)
        png += chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 3, 0, 0, 0))
        png += chunk(b'PLTE', colours[:, :3].tobytes()) + chunk(b'tRNS', colours[:, 3].tobytes())
        data = filter_rows(index, 1)
    else:
        png += chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
        data = filter_rows(rgba.reshape(h, w * 4), 4)
    png += chunk(b'IDAT', zlib.compress(data, 9)) + chunk(b'IEND', b'')
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(png)


# ---------------------------------------------------------------- drawing helpers

def rgb(ctx, value, alpha=1.0):
    ctx.set_source_rgba(*hex_rgb(value, alpha))


def rounded(ctx, x, y, w, h, r):
    r = min(r, w / 2, h / 2)
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 1.5 * math.pi)
    ctx.close_path()


def linear(x0, y0, x1, y1, stops):
    g = cairo.LinearGradient(x0, y0, x1, y1)
    for offset, colour, alpha in stops:
        g.add_color_stop_rgba(offset, *hex_rgb(colour, alpha)[:3], alpha)
    return g


def radial(cx, cy, r0, r1, stops, fx=None, fy=None):
    g = cairo.RadialGradient(cx if fx is None else fx, cy if fy is None else fy, r0, cx, cy, r1)
    for offset, colour, alpha in stops:
        g.add_color_stop_rgba(offset, *hex_rgb(colour, alpha)[:3], alpha)
    return g


def soft_shadow(ctx, cx, cy, r, strength=0.55, spread=1.25):
    ctx.set_source(radial(cx, cy, r * 0.7, r * spread, [(0, 0x000000, strength), (1, 0x000000, 0)]))
    ctx.arc(cx, cy, r * spread, 0, 2 * math.pi)
    ctx.fill()


def screw(ctx, cx, cy, r, angle=0.6):
    soft_shadow(ctx, cx, cy + r * 0.25, r, 0.5, 1.35)
    ctx.set_source(linear(cx - r, cy - r, cx + r, cy + r, [(0, 0xe8eaec, 1), (1, 0x5d6166, 1)]))
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.fill()
    ctx.set_source(radial(cx, cy, 0, r * 0.85, [(0, 0xc9ccd0, 1), (1, 0x8e9297, 1)], cx - r * 0.3, cy - r * 0.3))
    ctx.arc(cx, cy, r * 0.82, 0, 2 * math.pi)
    ctx.fill()
    ctx.set_line_width(max(1.0, r * 0.22))
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    for a in (angle, angle + math.pi / 2):
        dx, dy = math.cos(a) * r * 0.55, math.sin(a) * r * 0.55
        rgb(ctx, 0x2b2d30, 0.9)
        ctx.move_to(cx - dx, cy - dy)
        ctx.line_to(cx + dx, cy + dy)
        ctx.stroke()


def text(ctx, s, x, y, size, colour, alpha=1.0, bold=True, align='centre', spacing=0.0):
    ctx.select_font_face('Open Sans', cairo.FONT_SLANT_NORMAL,
                         cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(size)
    widths = [ctx.text_extents(c).x_advance for c in s]
    total = sum(widths) + spacing * (len(s) - 1)
    start = x - total / 2 if align == 'centre' else x
    rgb(ctx, colour, alpha)
    pos = start
    for c, w in zip(s, widths):
        ctx.move_to(pos, y)
        ctx.show_text(c)
        pos += w + spacing


def led(ctx, cx, cy, r, colour, on):
    if on:
        ctx.set_source(radial(cx, cy, 0, r * 3.2, [(0, colour, 0.55), (1, colour, 0)]))
        ctx.arc(cx, cy, r * 3.2, 0, 2 * math.pi)
        ctx.fill()
    rgb(ctx, 0x000000, 0.7)
    ctx.arc(cx, cy, r * 1.25, 0, 2 * math.pi)
    ctx.fill()
    if on:
        ctx.set_source(radial(cx, cy, 0, r, [(0, 0xffffff, 1), (0.35, colour, 1), (1, colour, 0.9)],
                              cx - r * 0.3, cy - r * 0.3))
    else:
        dark = ((colour >> 16 & 255) // 4 << 16) | ((colour >> 8 & 255) // 4 << 8) | (colour & 255) // 4
        ctx.set_source(radial(cx, cy, 0, r, [(0, dark + 0x202020 if dark < 0xdfdfdf else dark, 1), (1, dark, 1)],
                              cx - r * 0.3, cy - r * 0.3))
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.fill()
    rgb(ctx, 0xffffff, 0.55 if on else 0.25)
    ctx.arc(cx - r * 0.35, cy - r * 0.35, r * 0.28, 0, 2 * math.pi)
    ctx.fill()


def strip_surface(w, h, frames):
    return cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h * frames)


def noise_image(w, h, seed, amount, base):
    """An opaque surface of the base colour with a brushed grain: streaks that run along x and
    change slowly, so the texture stays cheap to compress."""
    rng = np.random.default_rng(seed)
    coarse = rng.standard_normal((h, w // 48 + 2))
    x = np.arange(w) / 48.0
    i0 = np.floor(x).astype(int)
    f = x - i0
    grain = coarse[:, i0] * (1 - f) + coarse[:, i0 + 1] * f
    grain = np.rint(grain * amount)
    r, g, b = (base >> 16) & 255, (base >> 8) & 255, base & 255
    img = np.zeros((h, w, 4), np.uint8)
    for i, c in enumerate((b, g, r)):
        img[..., i] = np.clip(c + grain, 0, 255).astype(np.uint8)
    img[..., 3] = 255
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    stride = surface.get_stride()
    buf = np.ndarray(shape=(h, stride), dtype=np.uint8, buffer=surface.get_data())
    buf[:, : w * 4] = img.reshape(h, w * 4)
    surface.mark_dirty()
    return surface


# ---------------------------------------------------------------- knobs, faders, wheels

def draw_knob(ctx, w, h, p, style):
    cx, side = w / 2, min(w, h)
    cy = side / 2
    r = side * style['radius']
    angle = START + SWEEP * p

    soft_shadow(ctx, cx, cy + r * 0.12, r * 1.02, 0.65, 1.22)
    if style.get('skirt'):
        sr = r * 1.16
        ctx.set_source(linear(cx, cy - sr, cx, cy + sr, [(0, 0xd8dadd, 1), (0.5, 0x8a8e93, 1), (1, 0x3e4145, 1)]))
        ctx.arc(cx, cy, sr, 0, 2 * math.pi)
        ctx.fill()
        rgb(ctx, 0x000000, 0.35)
        ctx.set_line_width(1)
        ctx.arc(cx, cy, sr - 0.5, 0, 2 * math.pi)
        ctx.stroke()

    top, bottom = style['cap']
    # Rim with grip ridges that turn with the knob.
    ctx.set_source(linear(cx, cy - r, cx, cy + r, [(0, top, 1), (1, bottom, 1)]))
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.fill()
    ridges = style.get('ridges', 0)
    if ridges:
        ctx.set_line_width(max(1.0, r * 0.05))
        for k in range(ridges):
            a = angle + 2 * math.pi * k / ridges
            shade = 0.5 + 0.5 * math.sin(a - math.pi / 4)
            ctx.set_source_rgba(1, 1, 1, 0.05 + 0.12 * shade)
            ctx.move_to(cx + math.cos(a) * r * 0.84, cy + math.sin(a) * r * 0.84)
            ctx.line_to(cx + math.cos(a) * r * 0.99, cy + math.sin(a) * r * 0.99)
            ctx.stroke()
            ctx.set_source_rgba(0, 0, 0, 0.35)
            b = a + math.pi / ridges
            ctx.move_to(cx + math.cos(b) * r * 0.84, cy + math.sin(b) * r * 0.84)
            ctx.line_to(cx + math.cos(b) * r * 0.99, cy + math.sin(b) * r * 0.99)
            ctx.stroke()

    # Top face, lit from the upper left.
    face = r * (0.80 if ridges else 0.90)
    if style.get('metal'):
        ctx.set_source(linear(cx - face, cy - face, cx + face, cy + face,
                              [(0, 0xf4f5f6, 1), (0.45, top, 1), (0.55, 0xb8bcc0, 1), (1, bottom, 1)]))
    elif style.get('cream'):
        ctx.set_source(radial(cx, cy, 0, face * 1.1, [(0, 0xfbf7ec, 1), (0.7, top, 1), (1, bottom, 1)],
                              cx - face * 0.35, cy - face * 0.4))
    else:
        ctx.set_source(radial(cx, cy, 0, face * 1.2, [(0, top, 1), (1, bottom, 1)], cx - face * 0.4, cy - face * 0.5))
    ctx.arc(cx, cy, face, 0, 2 * math.pi)
    ctx.fill()
    ctx.set_line_width(max(1.0, r * 0.03))
    ctx.set_source(linear(cx, cy - face, cx, cy + face, [(0, 0xffffff, 0.35), (0.5, 0xffffff, 0.0), (1, 0x000000, 0.4)]))
    ctx.arc(cx, cy, face - ctx.get_line_width() / 2, 0, 2 * math.pi)
    ctx.stroke()
    # A faint specular spot that stays put while the knob turns.
    ctx.set_source(radial(cx - face * 0.35, cy - face * 0.45, 0, face * 0.7, [(0, 0xffffff, 0.12), (1, 0xffffff, 0)]))
    ctx.arc(cx, cy, face, 0, 2 * math.pi)
    ctx.fill()

    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    if style.get('slot'):
        ctx.set_line_width(r * 0.16)
        rgb(ctx, style['pointer'], 0.9)
        ctx.move_to(cx - math.cos(angle) * face * 0.75, cy - math.sin(angle) * face * 0.75)
        ctx.line_to(cx + math.cos(angle) * face * 0.75, cy + math.sin(angle) * face * 0.75)
        ctx.stroke()
        return
    # Pointer line from near the centre to the rim, with a dark groove under it.
    inner, outer = face * 0.25, face * 0.92
    for width, colour, alpha, shift in ((r * 0.17, 0x000000, 0.45, 1.0), (r * 0.11, style['pointer'], 1.0, 0.0)):
        ctx.set_line_width(width)
        rgb(ctx, colour, alpha)
        ctx.move_to(cx + math.cos(angle) * inner, cy + math.sin(angle) * inner + shift)
        ctx.line_to(cx + math.cos(angle) * outer, cy + math.sin(angle) * outer + shift)
        ctx.stroke()


def knob_strip(name, path):
    style = KNOBS[name]
    w, h = style['size']
    surface = strip_surface(w, h, FRAMES)
    ctx = cairo.Context(surface)
    for i in range(FRAMES):
        ctx.save()
        ctx.translate(0, i * h)
        ctx.rectangle(0, 0, w, h)
        ctx.clip()
        draw_knob(ctx, w, h, i / (FRAMES - 1), style)
        ctx.restore()
    write_png(surface, path, palette=True)


def slider_strip(path, w=104, h=240):
    surface = strip_surface(w, h, FRAMES)
    ctx = cairo.Context(surface)
    cx, top, bottom = w / 2, 22, h - 22
    cap_w, cap_h = 56, 34
    travel_top, travel_bottom = top + cap_h / 2 + 2, bottom - cap_h / 2 - 2
    for i in range(FRAMES):
        p = i / (FRAMES - 1)
        ctx.save()
        ctx.translate(0, i * h)
        # Slot.
        rounded(ctx, cx - 6, top, 12, bottom - top, 6)
        rgb(ctx, 0x050505)
        ctx.fill()
        rounded(ctx, cx - 6, top, 12, bottom - top, 6)
        ctx.set_source(linear(cx - 6, 0, cx + 6, 0, [(0, 0x000000, 0.0), (1, 0x4a4c50, 0.6)]))
        ctx.set_line_width(1.5)
        ctx.stroke()
        y = travel_bottom + (travel_top - travel_bottom) * p
        # Cap with shadow, ribbed top, and a white index line.
        ctx.set_source(radial(cx, y + 6, 4, cap_w * 0.65, [(0, 0x000000, 0.55), (1, 0x000000, 0)]))
        ctx.rectangle(0, y - cap_h, w, cap_h * 2.2)
        ctx.fill()
        rounded(ctx, cx - cap_w / 2, y - cap_h / 2, cap_w, cap_h, 5)
        ctx.set_source(linear(0, y - cap_h / 2, 0, y + cap_h / 2,
                              [(0, 0x4a4c51, 1), (0.45, 0x232427, 1), (0.55, 0x1a1b1d, 1), (1, 0x0b0b0c, 1)]))
        ctx.fill_preserve()
        rgb(ctx, 0x000000, 0.8)
        ctx.set_line_width(1.5)
        ctx.stroke()
        for k in range(-3, 4):
            if k == 0:
                continue
            yy = y + k * 4.2
            ctx.set_line_width(1)
            ctx.set_source_rgba(1, 1, 1, 0.10 if k < 0 else 0.05)
            ctx.move_to(cx - cap_w / 2 + 5, yy)
            ctx.line_to(cx + cap_w / 2 - 5, yy)
            ctx.stroke()
        ctx.set_line_width(3)
        rgb(ctx, PALETTE['pointer'])
        ctx.move_to(cx - cap_w / 2 + 4, y)
        ctx.line_to(cx + cap_w / 2 - 4, y)
        ctx.stroke()
        ctx.restore()
    write_png(surface, path, palette=True)


def bender_strip(path, w=246, h=62):
    surface = strip_surface(w, h, FRAMES)
    ctx = cairo.Context(surface)
    for i in range(FRAMES):
        p = i / (FRAMES - 1)
        turn = (p - 0.5) * math.radians(110)
        ctx.save()
        ctx.translate(0, i * h)
        rounded(ctx, 2, 2, w - 4, h - 4, 8)
        rgb(ctx, 0x050505)
        ctx.fill()
        x0, x1, y0, y1 = 10, w - 10, 9, h - 9
        radius = (x1 - x0) / 2
        centre = (x0 + x1) / 2
        ctx.rectangle(x0, y0, x1 - x0, y1 - y0)
        ctx.set_source(linear(x0, 0, x1, 0, [(0, 0x0c0c0d, 1), (0.5, 0x3c3e42, 1), (1, 0x0c0c0d, 1)]))
        ctx.fill()
        # Ridges around the wheel, seen edge-on: spaced by the sine of their angle.
        for k in range(-40, 41):
            a = turn + k * math.radians(6)
            if abs(a) >= math.pi / 2 - 0.05:
                continue
            x = centre + radius * math.sin(a)
            light = math.cos(a)
            ctx.set_line_width(max(0.6, 2.2 * light))
            ctx.set_source_rgba(0, 0, 0, 0.55 * light)
            ctx.move_to(x, y0)
            ctx.line_to(x, y1)
            ctx.stroke()
        # Centre mark.
        x = centre + radius * math.sin(turn)
        ctx.set_line_width(4 * math.cos(turn) + 0.5)
        rgb(ctx, PALETTE['pointer'], 0.9 * math.cos(turn) + 0.1)
        ctx.move_to(x, y0 + 2)
        ctx.line_to(x, y1 - 2)
        ctx.stroke()
        ctx.set_source(linear(0, y0, 0, y1, [(0, 0x000000, 0.5), (0.2, 0x000000, 0), (0.8, 0x000000, 0),
                                               (1, 0x000000, 0.6)]))
        ctx.rectangle(x0, y0, x1 - x0, y1 - y0)
        ctx.fill()
        rounded(ctx, 2, 2, w - 4, h - 4, 8)
        ctx.set_line_width(2)
        ctx.set_source(linear(0, 2, 0, h - 2, [(0, 0x000000, 0.9), (1, 0x4a4c50, 0.8)]))
        ctx.stroke()
        ctx.restore()
    write_png(surface, path, palette=True)


# ---------------------------------------------------------------- switches and buttons

def toggle_frame(ctx, w, h, position, positions, vertical=True):
    """A slide switch: a dark bezel with a slot and a metal lever at one of `positions` stops."""
    if not vertical:
        # A quarter turn that brings the vertical switch's bottom (position 0) to the left and its
        # left side (where the lever catches the light) to the top.
        ctx.save()
        ctx.translate(w, 0)
        ctx.rotate(math.pi / 2)
        w, h = h, w
    bezel_w = w * 0.62
    x0 = (w - bezel_w) / 2
    rounded(ctx, x0 - 2, 4, bezel_w + 4, h - 8, 8)
    rgb(ctx, 0x000000, 0.35)
    ctx.fill()
    rounded(ctx, x0, 6, bezel_w, h - 12, 7)
    ctx.set_source(linear(0, 6, 0, h - 6, [(0, 0x2c2d30, 1), (1, 0x101112, 1)]))
    ctx.fill_preserve()
    rgb(ctx, 0x000000, 0.9)
    ctx.set_line_width(1.5)
    ctx.stroke()
    slot_w = bezel_w * 0.42
    slot_top, slot_bottom = 14, h - 14
    rounded(ctx, w / 2 - slot_w / 2, slot_top, slot_w, slot_bottom - slot_top, slot_w / 2)
    rgb(ctx, 0x030303)
    ctx.fill()
    lever_h = min(30.0, (slot_bottom - slot_top) / positions + 8)
    span = slot_bottom - slot_top - lever_h
    y = slot_bottom - lever_h - (span * position / (positions - 1) if positions > 1 else 0)
    lw = bezel_w * 0.78
    ctx.set_source(radial(w / 2, y + lever_h / 2 + 4, 2, lw, [(0, 0x000000, 0.6), (1, 0x000000, 0)]))
    ctx.rectangle(0, y - 8, w, lever_h + 24)
    ctx.fill()
    rounded(ctx, w / 2 - lw / 2, y, lw, lever_h, 4)
    ctx.set_source(linear(w / 2 - lw / 2, 0, w / 2 + lw / 2, 0,
                          [(0, 0x9ea2a7, 1), (0.3, 0xf1f2f3, 1), (0.7, 0xc5c8cc, 1), (1, 0x6d7176, 1)]))
    ctx.fill_preserve()
    rgb(ctx, 0x000000, 0.6)
    ctx.set_line_width(1)
    ctx.stroke()
    for k in (-1, 0, 1):
        yy = y + lever_h / 2 + k * 5
        rgb(ctx, 0x000000, 0.25)
        ctx.move_to(w / 2 - lw / 2 + 4, yy)
        ctx.line_to(w / 2 + lw / 2 - 4, yy)
        ctx.stroke()
    if not vertical:
        ctx.restore()


def switch_strip(path, w, h, positions, vertical=True):
    surface = strip_surface(w, h, positions)
    ctx = cairo.Context(surface)
    for k in range(positions):
        ctx.save()
        ctx.translate(0, k * h)
        toggle_frame(ctx, w, h, k, positions, vertical)
        ctx.restore()
    write_png(surface, path)


def single(path, w, h, draw):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    ctx = cairo.Context(surface)
    draw(ctx, w, h)
    write_png(surface, path)


def push_button(led_colour, on):
    def draw(ctx, w, h):
        # LED window above a cream key cap; the cap sits lower while on.
        led(ctx, w / 2, 20, 7, led_colour, on)
        press = 3 if on else 0
        x, y, cw, ch = 10, 42, w - 20, h - 54
        rounded(ctx, x - 3, y - 2, cw + 6, ch + 10, 9)
        rgb(ctx, 0x000000, 0.6)
        ctx.fill()
        rounded(ctx, x, y + press, cw, ch, 7)
        ctx.set_source(linear(0, y, 0, y + ch, [(0, PALETTE['cream'], 1), (1, PALETTE['cream_dark'], 1)]))
        ctx.fill()
        rounded(ctx, x + 6, y + press + 5, cw - 12, ch - 16, 5)
        ctx.set_source(linear(0, y, 0, y + ch, [(0, 0xf7f3e8, 1), (1, 0xd8d0bc, 1)]))
        ctx.fill()
        rounded(ctx, x, y + press, cw, ch, 7)
        rgb(ctx, 0x000000, 0.5)
        ctx.set_line_width(1.5)
        ctx.stroke()
        if on:
            rounded(ctx, x, y + press, cw, ch, 7)
            rgb(ctx, 0x000000, 0.08)
            ctx.fill()
    return draw


def lever_button(on):
    def draw(ctx, w, h):
        led(ctx, w / 2, 12, 6, PALETTE['led_red'], on)
        ctx.save()
        ctx.translate(0, 24)
        toggle_frame(ctx, w, h - 24, 1 if on else 0, 2)
        ctx.restore()
    return draw


def tab_button(on):
    def draw(ctx, w, h):
        x, y, tw, th = 4, 4, w - 8, h - 8
        rounded(ctx, x, y + 2, tw, th, 6)
        rgb(ctx, 0x000000, 0.5)
        ctx.fill()
        rounded(ctx, x, y, tw, th, 6)
        top, bottom = (0x3a3b3f, 0x232427) if on else (0x232427, 0x141516)
        ctx.set_source(linear(0, y, 0, y + th, [(0, top, 1), (1, bottom, 1)]))
        ctx.fill_preserve()
        rgb(ctx, 0x000000, 0.9)
        ctx.set_line_width(1.5)
        ctx.stroke()
        # Lit stripe along the left edge.
        rounded(ctx, x + 6, y + 12, 6, th - 24, 3)
        if on:
            rgb(ctx, PALETTE['accent'])
            ctx.fill()
            ctx.set_source(radial(x + 9, y + th / 2, 0, 26, [(0, PALETTE['accent'], 0.35), (1, PALETTE['accent'], 0)]))
            ctx.rectangle(0, 0, w, h)
            ctx.fill()
        else:
            rgb(ctx, 0x4a3320)
            ctx.fill()
    return draw


def pad_button(on):
    def draw(ctx, w, h):
        x, y, pw, ph = 6, 6, w - 12, h - 12
        rounded(ctx, x, y + 3, pw, ph, 10)
        rgb(ctx, 0x000000, 0.6)
        ctx.fill()
        rounded(ctx, x, y + (2 if on else 0), pw, ph, 10)
        if on:
            ctx.set_source(linear(0, y, 0, y + ph, [(0, 0xffc585, 1), (1, PALETTE['accent_dark'], 1)]))
        else:
            ctx.set_source(linear(0, y, 0, y + ph, [(0, 0x4a4b4f, 1), (1, 0x232427, 1)]))
        ctx.fill_preserve()
        rgb(ctx, 0x000000, 0.8)
        ctx.set_line_width(1.5)
        ctx.stroke()
        # Grip lines across the pad.
        for k in (-1, 0, 1):
            ctx.set_line_width(2)
            ctx.set_source_rgba(0, 0, 0, 0.25)
            ctx.move_to(w / 2 - 22, h / 2 + k * 8 + (2 if on else 0))
            ctx.line_to(w / 2 + 22, h / 2 + k * 8 + (2 if on else 0))
            ctx.stroke()
    return draw


def stomp_button(on):
    def draw(ctx, w, h):
        led(ctx, 12, h / 2, 6, PALETTE['led_red'], on)
        cx, cy, r = w - 24, h / 2, 19
        soft_shadow(ctx, cx, cy + 3, r, 0.6, 1.25)
        ctx.set_source(linear(cx - r, cy - r, cx + r, cy + r, [(0, 0xf2f3f4, 1), (1, 0x5a5e63, 1)]))
        ctx.arc(cx, cy, r, 0, 2 * math.pi)
        ctx.fill()
        ctx.set_source(radial(cx, cy, 0, r * 0.75, [(0, 0xdfe1e3, 1), (1, 0x8d9196, 1)], cx - 4, cy - 4))
        ctx.arc(cx, cy + (1 if on else 0), r * 0.72, 0, 2 * math.pi)
        ctx.fill()
    return draw


def round_button(led_colour, on, symbol=None):
    def draw(ctx, w, h):
        cx, cy, r = w / 2, h / 2, w * 0.36
        soft_shadow(ctx, cx, cy + 2, r, 0.6, 1.3)
        ctx.set_source(linear(0, cy - r, 0, cy + r, [(0, 0x4a4b4f, 1), (1, 0x141516, 1)]))
        ctx.arc(cx, cy, r, 0, 2 * math.pi)
        ctx.fill()
        ctx.set_line_width(2.5)
        rgb(ctx, led_colour if on else 0x3a3b3e, 1.0)
        ctx.arc(cx, cy, r * 0.72, 0, 2 * math.pi)
        ctx.stroke()
        if on:
            ctx.set_source(radial(cx, cy, r * 0.4, r * 1.3, [(0, led_colour, 0.35), (1, led_colour, 0)]))
            ctx.arc(cx, cy, r * 1.3, 0, 2 * math.pi)
            ctx.fill()
    return draw


def screws_plate(ctx, w, h):
    rounded(ctx, 1, 4, w - 2, h - 8, (h - 8) / 2)
    ctx.set_source(linear(0, 4, 0, h - 4, [(0, 0x3a3c40, 1), (1, 0x17181a, 1)]))
    ctx.fill_preserve()
    rgb(ctx, 0x000000, 0.8)
    ctx.set_line_width(1)
    ctx.stroke()
    screw(ctx, 15, h / 2, 9, 0.4)
    screw(ctx, w - 15, h / 2, 9, 1.1)


def padlock(closed):
    def draw(ctx, w, h):
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        ctx.set_line_width(7)
        rgb(ctx, 0x101010, 0.9)
        shackle_shift = 0 if closed else 12
        ctx.arc(32 + shackle_shift, 26, 13, math.pi, 2 * math.pi)
        ctx.move_to(19 + shackle_shift, 26)
        ctx.line_to(19 + shackle_shift, 32)
        ctx.move_to(45 + shackle_shift, 26)
        ctx.line_to(45 + shackle_shift, 32 if closed else 30)
        ctx.stroke()
        ctx.set_line_width(4)
        rgb(ctx, 0xe8e8e8)
        ctx.arc(32 + shackle_shift, 26, 13, math.pi, 2 * math.pi)
        ctx.move_to(19 + shackle_shift, 26)
        ctx.line_to(19 + shackle_shift, 32)
        ctx.move_to(45 + shackle_shift, 26)
        ctx.line_to(45 + shackle_shift, 32 if closed else 30)
        ctx.stroke()
        rounded(ctx, 12, 30, 40, 30, 5)
        rgb(ctx, 0x101010, 0.9)
        ctx.fill()
        rounded(ctx, 14, 32, 36, 26, 4)
        ctx.set_source(linear(0, 32, 0, 58, [(0, PALETTE['accent'] if closed else 0xf0f0f0, 1),
                                             (1, PALETTE['accent_dark'] if closed else 0xb0b0b0, 1)]))
        ctx.fill()
        rgb(ctx, 0x101010, 0.85)
        ctx.arc(32, 42, 4, 0, 2 * math.pi)
        ctx.fill()
        ctx.rectangle(30.5, 43, 3, 8)
        ctx.fill()
    return draw


# ---------------------------------------------------------------- top-bar icons

def topbar_icon(kind, on):
    colour = PALETTE['icon_on'] if on else PALETTE['icon_off']

    def draw(ctx, w, h):
        rgb(ctx, colour)
        ctx.set_line_join(cairo.LINE_JOIN_ROUND)
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        if kind == 'prev':
            ctx.move_to(w / 2 - 9, h - 7)
            ctx.line_to(w / 2, 6)
            ctx.line_to(w / 2 + 9, h - 7)
            ctx.close_path()
            ctx.fill()
        elif kind == 'next':
            ctx.move_to(w / 2 - 9, 7)
            ctx.line_to(w / 2, h - 6)
            ctx.line_to(w / 2 + 9, 7)
            ctx.close_path()
            ctx.fill()
        elif kind == 'save':
            x, y, s = w / 2 - 14, h / 2 - 14, 28
            ctx.move_to(x, y + 3)
            ctx.line_to(x + s - 6, y)
            ctx.line_to(x + s, y + 6)
            ctx.line_to(x + s, y + s)
            ctx.line_to(x, y + s)
            ctx.close_path()
            ctx.rectangle(x + 6, y + 3, 14, 8)
            ctx.rectangle(x + 5, y + 16, 18, 9)
            ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
            ctx.fill()
        elif kind == 'delete':
            x, y = w / 2, h / 2
            ctx.rectangle(x - 13, y - 12, 26, 4)
            ctx.rectangle(x - 4, y - 15, 8, 3)
            ctx.fill()
            ctx.move_to(x - 10, y - 6)
            ctx.line_to(x + 10, y - 6)
            ctx.line_to(x + 8, y + 15)
            ctx.line_to(x - 8, y + 15)
            ctx.close_path()
            ctx.fill()
            ctx.set_source_rgba(0, 0, 0, 1)
            ctx.set_operator(cairo.OPERATOR_CLEAR)
            ctx.set_line_width(2)
            for dx in (-4, 0, 4):
                ctx.move_to(x + dx, y - 2)
                ctx.line_to(x + dx, y + 11)
                ctx.stroke()
            ctx.set_operator(cairo.OPERATOR_OVER)
        elif kind == 'random':
            x, y, s = w / 2 - 13, h / 2 - 13, 26
            rounded(ctx, x, y, s, s, 5)
            ctx.fill()
            ctx.set_operator(cairo.OPERATOR_CLEAR)
            for px, py in ((0.25, 0.25), (0.75, 0.25), (0.5, 0.5), (0.25, 0.75), (0.75, 0.75)):
                ctx.arc(x + s * px, y + s * py, 2.6, 0, 2 * math.pi)
                ctx.fill()
            ctx.set_operator(cairo.OPERATOR_OVER)
        elif kind == 'bell':
            cx = w / 2
            ctx.move_to(cx - 12, 29)
            ctx.curve_to(cx - 9, 24, cx - 10, 17, cx - 9, 14)
            ctx.curve_to(cx - 7, 6, cx + 7, 6, cx + 9, 14)
            ctx.curve_to(cx + 10, 17, cx + 9, 24, cx + 12, 29)
            ctx.close_path()
            ctx.fill()
            ctx.arc(cx, 32, 4, 0, math.pi)
            ctx.fill()
            ctx.arc(cx, 7, 2, 0, 2 * math.pi)
            ctx.fill()
        elif kind == 'more':
            for k in (-1, 0, 1):
                ctx.arc(w / 2, h / 2 + k * 10, 3.5, 0, 2 * math.pi)
                ctx.fill()
        elif kind == 'bypass':
            ctx.set_line_width(4)
            ctx.arc(w / 2, h / 2 + 2, 12, math.radians(-60), math.radians(240))
            ctx.stroke()
            ctx.move_to(w / 2, h / 2 - 14)
            ctx.line_to(w / 2, h / 2)
            ctx.stroke()
    return draw


# ---------------------------------------------------------------- panel, tray and pedals

def wood(ctx, x, y, w, h, seed):
    rng = np.random.default_rng(seed)
    ctx.save()
    ctx.rectangle(x, y, w, h)
    ctx.clip()
    ctx.set_source(linear(x, 0, x + w, 0, [(0, PALETTE['wood_dark'], 1), (0.5, PALETTE['wood_light'], 1),
                                           (1, PALETTE['wood_dark'], 1)]))
    ctx.paint()
    for k in range(90):
        xx = x + rng.uniform(0, w)
        ctx.set_line_width(rng.uniform(0.6, 2.4))
        ctx.set_source_rgba(0.1, 0.05, 0.02, rng.uniform(0.12, 0.35))
        ctx.move_to(xx, y)
        phase, amp = rng.uniform(0, 6.28), rng.uniform(1, 5)
        for yy in range(int(y), int(y + h) + 20, 20):
            ctx.line_to(xx + amp * math.sin(phase + yy / rng.uniform(60, 160)), yy)
        ctx.stroke()
    ctx.set_source(linear(x, 0, x + w, 0, [(0, 0x000000, 0.45), (0.15, 0x000000, 0), (0.85, 0x000000, 0),
                                           (1, 0x000000, 0.45)]))
    ctx.paint()
    ctx.restore()


def background(path, w=2400, h=1250):
    surface = noise_image(w, h, 11, 3.0, PALETTE['panel'])
    ctx = cairo.Context(surface)
    # Top bar.
    ctx.rectangle(0, 0, w, 92)
    ctx.set_source(linear(0, 0, 0, 92, [(0, 0x18191b, 1), (1, PALETTE['topbar'], 1)]))
    ctx.fill()
    ctx.rectangle(0, 92, w, 2)
    rgb(ctx, 0x000000, 0.9)
    ctx.fill()
    ctx.rectangle(0, 94, w, 2)
    rgb(ctx, 0xffffff, 0.06)
    ctx.fill()
    # Wooden end cheeks.
    cheek = 74
    wood(ctx, 0, 96, cheek, h - 96, 21)
    wood(ctx, w - cheek, 96, cheek, h - 96, 22)
    for x in (cheek, w - cheek - 2):
        ctx.rectangle(x, 96, 2, h - 96)
        rgb(ctx, 0x000000, 0.8)
        ctx.fill()
    # A soft vignette keeps the eye on the controls.
    ctx.set_source(radial(w / 2, h / 2, h * 0.4, w * 0.7, [(0, 0x000000, 0), (1, 0x000000, 0.35)]))
    ctx.rectangle(cheek + 2, 96, w - 2 * cheek - 4, h - 96)
    ctx.fill()
    # Panel screws.
    for sx in (cheek + 16, w - cheek - 16):
        for sy in (118, h - 22):
            screw(ctx, sx, sy, 8, 0.5 + sx * 0.001)
    write_png(surface, path, palette=True)


def indent(path, w=1864, h=358):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    ctx = cairo.Context(surface)
    rounded(ctx, 0, 0, w, h, 18)
    ctx.clip()
    ctx.set_source_surface(noise_image(w, h, 31, 2.5, 0x111214), 0, 0)
    ctx.paint()
    # Inner shadow: dark along the top and left, a faint light edge along the bottom.
    for (x0, y0, x1, y1) in ((0, 0, 0, 40), (0, 0, 30, 0), (w, 0, w - 30, 0)):
        ctx.set_source(linear(x0, y0, x1, y1, [(0, 0x000000, 0.75), (1, 0x000000, 0)]))
        ctx.paint()
    ctx.set_source(linear(0, h, 0, h - 6, [(0, 0xffffff, 0.10), (1, 0xffffff, 0)]))
    ctx.paint()
    ctx.reset_clip()
    rounded(ctx, 1, 1, w - 2, h - 2, 18)
    rgb(ctx, 0x000000, 0.9)
    ctx.set_line_width(2)
    ctx.stroke()
    write_png(surface, path, palette=True)


def luminance(colour):
    """Relative luminance of an sRGB colour (WCAG 2)."""
    def linear_channel(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear_channel((colour >> shift) & 255) for shift in (16, 8, 0))
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)))
    return (lb + 0.05) / (la + 0.05)


def pedal(kind, path, w=460, h=290):
    style = PEDALS[kind]
    colour, name = style['colour'], style['name']

    def shade(c, f):
        return (min(255, int((c >> 16 & 255) * f)) << 16) | (min(255, int((c >> 8 & 255) * f)) << 8) | min(255, int((c & 255) * f))

    # The legend strip holds the captions' capitals (rows 7 to 14 of a 20-pixel label box) with 4
    # on-screen pixels to spare above and below; picture pixels are half as large.
    rows = style['caption_rows']
    strip_top, strip_bottom = 2 * (min(rows) + 3), 2 * (max(rows) + 18)
    strip_x, strip_w = 42, w - 84
    light = luminance(style['caption_colour']) < 0.18
    legend = LEGEND_LIGHT if light else LEGEND_DARK
    assert min(contrast(style['caption_colour'], c) for c in legend) >= 4.5, kind
    plate_x, plate_y, plate_w, plate_h = 150, 46, w - 190, 46
    assert plate_y + plate_h < strip_top, kind

    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    ctx = cairo.Context(surface)
    rounded(ctx, 6, 10, w - 12, h - 14, 22)
    rgb(ctx, 0x000000, 0.55)
    ctx.fill()
    rounded(ctx, 4, 4, w - 8, h - 12, 20)
    ctx.set_source(linear(0, 4, 0, h - 8, [(0, shade(colour, 1.35), 1), (0.5, colour, 1), (1, shade(colour, 0.6), 1)]))
    ctx.fill()
    # Hammered finish.
    rng = np.random.default_rng(sum(map(ord, kind)))
    ctx.save()
    rounded(ctx, 4, 4, w - 8, h - 12, 20)
    ctx.clip()
    for _ in range(700):
        x, y, r = rng.uniform(0, w), rng.uniform(0, h), rng.uniform(2, 7)
        ctx.set_source_rgba(1, 1, 1, rng.uniform(0.0, 0.05)) if rng.random() < 0.5 else ctx.set_source_rgba(0, 0, 0, rng.uniform(0.0, 0.06))
        ctx.arc(x, y, r, 0, 2 * math.pi)
        ctx.fill()
    ctx.restore()
    rounded(ctx, 4, 4, w - 8, h - 12, 20)
    ctx.set_line_width(3)
    ctx.set_source(linear(0, 4, 0, h - 8, [(0, 0xffffff, 0.35), (0.4, 0xffffff, 0.0), (1, 0x000000, 0.5)]))
    ctx.stroke()

    # Legend strip, inlaid: a dark rim above and a light edge below, then the flat printed face.
    rounded(ctx, strip_x - 2, strip_top - 2, strip_w + 4, strip_bottom - strip_top + 4, 8)
    ctx.set_source(linear(0, strip_top - 2, 0, strip_bottom + 2, [(0, 0x000000, 0.55), (1, 0xffffff, 0.18)]))
    ctx.fill()
    rounded(ctx, strip_x, strip_top, strip_w, strip_bottom - strip_top, 6)
    ctx.set_source(linear(0, strip_top, 0, strip_bottom, [(0, legend[0], 1), (1, legend[1], 1)]))
    ctx.fill()
    if light:
        # A fine printed rule just inside the edge, as on silk-screened legend plates.
        rounded(ctx, strip_x + 5, strip_top + 4, strip_w - 10, strip_bottom - strip_top - 8, 4)
        rgb(ctx, style['caption_colour'], 0.35)
        ctx.set_line_width(1.5)
        ctx.stroke()

    # Name plate beside the on/off switch.
    rounded(ctx, plate_x, plate_y + 2, plate_w, plate_h, 8)
    rgb(ctx, 0x000000, 0.35)
    ctx.fill()
    rounded(ctx, plate_x, plate_y, plate_w, plate_h, 8)
    ctx.set_source(linear(0, plate_y, 0, plate_y + plate_h, [(0, 0x1a1a1c, 0.92), (1, 0x0b0b0c, 0.92)]))
    ctx.fill()
    text(ctx, name, plate_x + plate_w / 2, plate_y + plate_h / 2 + 9, 26, PALETTE['cream'], 1.0, spacing=6)
    for sx, sy in ((24, 24), (w - 24, 24), (24, h - 30), (w - 24, h - 30)):
        screw(ctx, sx, sy, 7, 0.3 + sx * 0.01)
    write_png(surface, path)


def product_icon(path, size):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, size, size)
    ctx = cairo.Context(surface)
    s = size / 512
    ctx.scale(s, s)
    rounded(ctx, 16, 16, 480, 480, 96)
    ctx.set_source(linear(16, 16, 496, 496, [(0, 0xf3efe6, 1), (0.35, 0xd9e6ee, 1), (0.6, 0xeadcf0, 1),
                                             (1, 0xb9c7d6, 1)]))
    ctx.fill()
    rounded(ctx, 16, 16, 480, 480, 96)
    ctx.set_source(radial(180, 150, 10, 380, [(0, 0xffffff, 0.55), (1, 0xffffff, 0)]))
    ctx.fill()
    rounded(ctx, 64, 64, 384, 384, 64)
    rgb(ctx, PALETTE['panel'])
    ctx.fill()
    ctx.set_line_join(cairo.LINE_JOIN_MITER)
    ctx.move_to(160, 370)
    ctx.line_to(160, 142)
    ctx.line_to(352, 370)
    ctx.line_to(352, 142)
    ctx.set_line_width(44)
    rgb(ctx, PALETTE['accent'])
    ctx.stroke()
    write_png(surface, path)


# ---------------------------------------------------------------- the whole set

def jobs(root):
    p = lambda *parts: os.path.join(root, *parts)
    out = {}
    for name in ('main_knob', 'main_knob2', 'tiny_knob', 'echo_knob', 'overdrive_knob', 'phase_knob', 'spring_knob',
                 'tone_knob'):
        out[f'panel/{name}.png'] = (lambda n=name: knob_strip(n, p('panel', f'{n}.png')))
    out['spares/screw_knob.png'] = lambda: knob_strip('screw_knob', p('spares', 'screw_knob.png'))
    out['panel/slider.png'] = lambda: slider_strip(p('panel', 'slider.png'))
    out['panel/bender.png'] = lambda: bender_strip(p('panel', 'bender.png'))
    out['panel/2way_on.png'] = lambda: single(p('panel', '2way_on.png'), 58, 120,
                                              lambda c, w, h: toggle_frame(c, w, h, 1, 2))
    out['panel/2way_off.png'] = lambda: single(p('panel', '2way_off.png'), 58, 120,
                                               lambda c, w, h: toggle_frame(c, w, h, 0, 2))
    out['panel/3way_switch.png'] = lambda: switch_strip(p('panel', '3way_switch.png'), 58, 160, 3)
    out['panel/4way_switch.png'] = lambda: switch_strip(p('panel', '4way_switch.png'), 58, 160, 4)
    out['panel/3way_switch_small_horiz.png'] = lambda: switch_strip(p('panel', '3way_switch_small_horiz.png'), 160, 58,
                                                                    3, vertical=False)
    for suffix, colour in (('', PALETTE['led_red']), ('2', PALETTE['led_amber']), ('3', PALETTE['led_green'])):
        for state in ('on', 'off'):
            name = f'white{suffix}_{state}.png'
            out[f'panel/{name}'] = (lambda n=name, c=colour, s=state: single(p('panel', n), 100, 166,
                                                                              push_button(c, s == 'on')))
    for state in ('on', 'off'):
        on = state == 'on'
        out[f'panel/fx_{state}.png'] = (lambda s=state, o=on: single(p('panel', f'fx_{s}.png'), 54, 128, lever_button(o)))
        for folder in ('panel', 'spares'):
            out[f'{folder}/keys_{state}.png'] = (lambda f=folder, s=state, o=on: single(p(f, f'keys_{s}.png'), 67, 112,
                                                                                        tab_button(o)))
            out[f'{folder}/sync_{state}.png'] = (lambda f=folder, s=state, o=on: single(p(f, f'sync_{s}.png'), 40, 40,
                                                                                        round_button(PALETTE['accent'], o)))
        out[f'panel/lfo_{state}.png'] = (lambda s=state, o=on: single(p('panel', f'lfo_{s}.png'), 132, 76, pad_button(o)))
        out[f'panel/stomp_{state}.png'] = (lambda s=state, o=on: single(p('panel', f'stomp_{s}.png'), 70, 51,
                                                                        stomp_button(o)))
        out[f'panel/bypass_{state}.png'] = (lambda s=state, o=on: single(p('panel', f'bypass_{s}.png'), 40, 40,
                                                                         round_button(PALETTE['led_red'], o)))
        for kind, size in (('prev', (42, 24)), ('next', (42, 24)), ('save', (62, 50)), ('delete', (62, 50)),
                           ('random', (62, 50)), ('bell', (40, 40)), ('more', (40, 40)), ('bypass', (40, 40))):
            name = f'{kind}_{state}_2x.png'
            out[f'topbar/{name}'] = (lambda n=name, k=kind, sz=size, o=on: single(p('topbar', n), sz[0], sz[1],
                                                                                  topbar_icon(k, o)))
    out['panel/scews_x2.png'] = lambda: single(p('panel', 'scews_x2.png'), 212, 30, screws_plate)
    out['images/lock.png'] = lambda: single(p('images', 'lock.png'), 64, 64, padlock(True))
    out['images/unlock.png'] = lambda: single(p('images', 'unlock.png'), 64, 64, padlock(False))
    out['panel/background.png'] = lambda: background(p('panel', 'background.png'))
    out['panel/indent.png'] = lambda: indent(p('panel', 'indent.png'))
    for kind in PEDALS:
        out[f'panel/{kind}.png'] = (lambda k=kind: pedal(k, p('panel', f'{k}.png')))
    out['product/NACRE_512.png'] = lambda: product_icon(p('product', 'NACRE_512.png'), 512)
    out['product/NACRE_1024.png'] = lambda: product_icon(p('product', 'NACRE_1024.png'), 1024)
    return out


def main():
    args = sys.argv[1:]
    only = []
    if '--only' in args:
        i = args.index('--only')
        only = args[i + 1:]
        args = args[:i]
    check = '--check' in args
    args = [a for a in args if a != '--check']
    committed = args[0] if args else os.path.join(HERE, '..', 'files')
    with tempfile.TemporaryDirectory() as scratch:
        root = scratch if check else committed
        selected = [name for name in sorted(jobs(root)) if not only or any(o in name for o in only)]
        for name in selected:
            jobs(root)[name]()
        if check:
            differing = [name for name in selected
                         if open(os.path.join(root, name), 'rb').read() != open(os.path.join(committed, name), 'rb').read()]
            if differing:
                print('differs from the generator: ' + ', '.join(differing))
                return 1
            print(f'{len(selected)} images match their generator')
    return 0


if __name__ == '__main__':
    sys.exit(main())
