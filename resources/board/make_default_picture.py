#!/usr/bin/python3
"""Draws the board's built-in picture ("@default"): a site marker, a yellow hard hat over a
blue ground line on white. Run once; the PNG beside this script is what the program uses."""

import os

from PIL import Image, ImageDraw

SIZE = 96
SCALE = 4  # drawn large and shrunk for smooth edges

big = SIZE * SCALE
img = Image.new("RGB", (big, big), (255, 255, 255))
d = ImageDraw.Draw(img)


def s(v):
    return int(v * SCALE)


# Frame.
d.rounded_rectangle([s(2), s(2), s(94), s(94)], radius=s(10), outline=(40, 70, 120), width=s(3))
# Ground line.
d.rectangle([s(12), s(72), s(84), s(78)], fill=(40, 90, 170))
# Hard hat: dome, ridge and brim.
d.pieslice([s(22), s(26), s(74), s(78)], 180, 360, fill=(250, 190, 30), outline=(150, 100, 0),
           width=s(2))
d.rectangle([s(45), s(27), s(51), s(52)], fill=(225, 160, 20))
d.rounded_rectangle([s(14), s(50), s(82), s(60)], radius=s(4), fill=(250, 190, 30),
                    outline=(150, 100, 0), width=s(2))

out = img.resize((SIZE, SIZE), Image.LANCZOS)
out.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "default.png"), optimize=True)
