#!/usr/bin/python3
"""Draws a rough preview of the editor from the committed images, to judge the art together:
the panel background, stand-in section boxes and a selection of controls at their editor
positions (1200 x 625, images shown at half size).

usage: preview_panel.py <out.png> [files-dir]
"""
import os
import sys

import cairo

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, '..', 'files')

SECTIONS = [('OSCILLATOR', 52, 54, 468, 190), ('HPF', 520, 54, 77, 190), ('FILTER', 597, 54, 429, 190),
            ('CHORUS', 1026, 54, 122, 190), ('LFO', 52, 250, 224, 190), ('VCA', 276, 250, 77, 190),
            ('ENVELOPE 1', 353, 250, 239, 190), ('GLIDE', 592, 250, 77, 190), ('ARPEGGIATOR', 669, 250, 479, 190),
            ('VOICE CONTROL', 570, 446, 372, 169), ('CHORUS+', 942, 446, 206, 169)]

# (image, frames, frame index, x, y)
CONTROLS = [('slider', 129, 20, 65, 110), ('slider', 129, 100, 119, 110), ('4way_switch', 4, 3, 183, 128),
            ('white_on', 1, 0, 261, 113), ('white2_off', 1, 0, 303, 113), ('white3_on', 1, 0, 345, 113),
            ('slider', 129, 64, 407, 110), ('slider', 129, 0, 461, 110), ('slider', 129, 128, 533, 110),
            ('slider', 129, 90, 610, 110), ('slider', 129, 30, 664, 110), ('2way_on', 1, 0, 729, 107),
            ('2way_off', 1, 0, 729, 166), ('slider', 129, 64, 800, 110), ('slider', 129, 10, 854, 110),
            ('slider', 129, 70, 908, 110), ('slider', 129, 0, 962, 110), ('white_on', 1, 0, 1041, 113),
            ('white2_off', 1, 0, 1083, 113), ('slider', 129, 50, 65, 308), ('sync_on', 1, 0, 56, 278),
            ('slider', 129, 0, 119, 308), ('3way_switch', 3, 1, 182, 305), ('2way_on', 1, 0, 285, 287),
            ('main_knob', 129, 90, 292, 372), ('slider', 129, 10, 366, 308), ('slider', 129, 60, 420, 308),
            ('slider', 129, 100, 474, 308), ('slider', 129, 40, 528, 308), ('2way_off', 1, 0, 595, 287),
            ('main_knob', 129, 30, 608, 372), ('white_off', 1, 0, 677, 312), ('4way_switch', 4, 0, 731, 327),
            ('4way_switch', 4, 2, 819, 327), ('4way_switch', 4, 1, 890, 327), ('slider', 129, 64, 948, 308),
            ('sync_off', 1, 0, 939, 278), ('2way_on', 1, 0, 1010, 338), ('3way_switch', 3, 2, 1072, 327),
            ('keys_off', 1, 0, 43, 448), ('keys_on', 1, 0, 43, 504), ('keys_off', 1, 0, 43, 560),
            ('white_on', 1, 0, 78, 456), ('lfo_off', 1, 0, 148, 491), ('main_knob2', 129, 100, 240, 471),
            ('main_knob', 129, 64, 80, 558), ('main_knob', 129, 20, 139, 558), ('bender', 129, 64, 192, 578),
            ('scews_x2', 1, 0, 200, 569), ('bender', 129, 20, 317, 578), ('scews_x2', 1, 0, 325, 569),
            ('main_knob', 129, 64, 447, 558), ('main_knob', 129, 100, 506, 558),
            ('3way_switch_small_horiz', 3, 1, 338, 478), ('main_knob', 129, 64, 447, 471),
            ('main_knob', 129, 10, 506, 471), ('white_off', 1, 0, 580, 496), ('2way_on', 1, 0, 642, 521),
            ('main_knob', 129, 80, 877, 526), ('main_knob', 129, 40, 960, 526), ('main_knob', 129, 60, 1019, 526),
            ('2way_off', 1, 0, 1084, 521)]

TOPBAR = [('prev_off_2x', 440, 9), ('next_on_2x', 440, 23), ('save_off_2x', 664, 9), ('delete_off_2x', 696, 9),
          ('random_on_2x', 728, 9), ('bell_off_2x', 1105, 12), ('more_off_2x', 1135, 12),
          ('bypass_on_2x', 1165, 12)]


def image(name, folder='panel'):
    return cairo.ImageSurface.create_from_png(os.path.join(ROOT, folder, name + '.png'))


def place(ctx, surface, frames, frame, x, y):
    w = surface.get_width()
    fh = surface.get_height() // frames
    ctx.save()
    ctx.translate(x, y)
    ctx.scale(0.5, 0.5)
    ctx.rectangle(0, 0, w, fh)
    ctx.clip()
    ctx.set_source_surface(surface, 0, -frame * fh)
    ctx.get_source().set_filter(cairo.FILTER_GOOD)
    ctx.paint()
    ctx.restore()


def main():
    out = cairo.ImageSurface(cairo.FORMAT_ARGB32, 1200, 625)
    ctx = cairo.Context(out)
    place(ctx, image('background'), 1, 0, 0, 0)
    for title, x, y, w, h in SECTIONS:
        ctx.rectangle(x + 1, y + 1, w - 2, h - 2)
        ctx.set_source_rgba(0.16, 0.17, 0.19, 0.55)
        ctx.fill()
        ctx.set_source_rgba(0.85, 0.85, 0.85, 1)
        ctx.select_font_face('Open Sans', cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
        ctx.set_font_size(11)
        ctx.move_to(x + 10, y + 16)
        ctx.show_text(title)
    for name, frames, frame, x, y in CONTROLS:
        place(ctx, image(name), frames, frame, x, y)
    ctx.rectangle(438, 8, 322, 29)
    ctx.rectangle(1100, 8, 92, 29)
    ctx.set_source_rgb(0.137, 0.137, 0.137)
    ctx.fill()
    for name, x, y in TOPBAR:
        place(ctx, image(name, 'topbar'), 1, 0, x, y)
    for name, x, y in (('velmora-logo', 7, 5), ('nacre_title', 44, 16)):
        pass
    out.write_to_png(sys.argv[1])

    # The FX page: the tray and the four pedals with their controls.
    fx = cairo.ImageSurface(cairo.FORMAT_ARGB32, 960, 200)
    ctx = cairo.Context(fx)
    ctx.set_source_rgb(0.11, 0.11, 0.12)
    ctx.paint()
    place(ctx, image('indent'), 1, 0, 10, 10)
    knobs = {'overdrive': [('stomp_on', 1, 0, 32, 24), ('overdrive_knob', 129, 90, 27, 52), ('tone_knob', 129, 64, 95, 53),
                           ('overdrive_knob', 129, 30, 156, 52)],
             'echo': [('stomp_off', 1, 0, 32, 24), ('echo_knob', 129, 40, 28, 47), ('echo_knob', 129, 64, 91, 47),
                      ('echo_knob', 129, 100, 154, 47), ('sync_off', 1, 0, 19, 48)],
             'spring': [('stomp_on', 1, 0, 32, 24), ('spring_knob', 129, 10, 38, 52), ('spring_knob', 129, 64, 98, 52),
                        ('spring_knob', 129, 120, 158, 52)],
             'phaser': [('stomp_off', 1, 0, 32, 24), ('phase_knob', 129, 20, 28, 47), ('phase_knob', 129, 64, 91, 47),
                        ('phase_knob', 129, 110, 154, 47)]}
    for i, (pedal, controls) in enumerate(knobs.items()):
        px, py = 20 + i * 232, 30
        place(ctx, image(pedal), 1, 0, px, py)
        for name, frames, frame, x, y in controls:
            place(ctx, image(name), frames, frame, px + x, py + y)
    fx.write_to_png(sys.argv[1].replace('.png', '_fx.png'))


if __name__ == '__main__':
    main()
