#!/usr/bin/env python3
"""Writes the PNG files of the PNG reader's comparison with libpng that come
from other encoders than libpng's own: Pillow writes png_pil_*.png, and
scene.ppm, from which ImageMagick writes png_im_*.png (see README.md). The
scene is gradients, edges and grain, large enough for several image data
chunks and compressed blocks. Run it in this folder (needs python3-pil)."""

from PIL import Image

W, H = 200, 150


def scene():
    seed = 7
    pixels = []
    for y in range(H):
        for x in range(W):
            seed = (seed * 1664525 + 1013904223) & 0xFFFFFFFF
            grain = (seed >> 28) - 8
            edge = 90 if (x // 25 + y // 30) % 2 else 0
            r = (x * 255 // W + grain + edge) % 256
            g = (y * 255 // H - grain) % 256
            b = ((x + y) * 2 + edge) % 256
            pixels.append((r, g, b))
    image = Image.new("RGB", (W, H))
    image.putdata(pixels)
    return image


rgb = scene()
rgb.save("png_pil_rgb.png", optimize=True)
rgba = rgb.copy()
rgba.putalpha(rgb.convert("L").point(lambda v: 255 - v))
rgba.save("png_pil_rgba.png", compress_level=9)
palette = rgb.quantize(colors=200)
palette.save("png_pil_palette_transparency.png", transparency=3)
gray = rgb.convert("L")
gray.save("png_pil_gray.png", compress_level=1)
gray.point(lambda v: v * 257, "I").convert("I;16").save("png_pil_gray_16bit.png")
gray_alpha = gray.copy().convert("LA")
gray_alpha.putalpha(gray.point(lambda v: v // 2))
gray_alpha.save("png_pil_gray_alpha.png")
with open("scene.ppm", "wb") as out:
    out.write(b"P6\n%d %d\n255\n" % (W, H))
    out.write(rgb.tobytes())
