#!/usr/bin/env python3
"""Writes the reference rasters (binary PPM, PGM and PAM) from which
ImageMagick made the image fixtures; the same pixel values are spelled out
in tests/imaging/decode_test_images.h. Run it in this folder."""

REF18 = [  # 6 x 3, 18 distinct colours
    [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (0, 0, 0), (128, 128, 128)],
    [(255, 255, 0), (0, 255, 255), (255, 0, 255), (64, 32, 16), (200, 100, 50), (10, 20, 30)],
    [(255, 128, 0), (0, 128, 255), (30, 200, 160), (90, 180, 45), (250, 240, 230), (17, 34, 51)],
]
REF15 = [row[:5] for row in REF18]  # 5 x 3, 15 colours
REF4 = [  # 5 x 3, 4 colours
    [(255, 0, 0), (0, 0, 255), (255, 255, 255), (0, 0, 0), (255, 0, 0)],
    [(0, 0, 0), (255, 255, 255), (0, 0, 255), (255, 0, 0), (0, 0, 0)],
    [(0, 0, 255), (0, 0, 255), (255, 0, 0), (255, 255, 255), (255, 255, 255)],
]
REF8 = [  # 4 x 2, channel values 0 and 255 only (exact at 5 and 6 bits)
    [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)],
    [(0, 0, 0), (255, 255, 0), (0, 255, 255), (255, 0, 255)],
]
REF2 = [  # 9 x 3, 1 = black
    [1, 0, 1, 1, 0, 0, 1, 0, 1],
    [0, 0, 0, 1, 1, 1, 0, 0, 1],
    [1, 1, 1, 1, 0, 1, 0, 1, 0],
]
GRAY = [[0, 51, 102, 153, 204], [255, 17, 34, 68, 136], [1, 2, 254, 253, 128]]  # 5 x 3
ALPHA = [[255, 0, 128, 64, 200, 1], [2, 3, 250, 100, 50, 25], [255, 255, 0, 0, 128, 77]]  # 6 x 3


def ppm(name, rows):
    with open(name, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (len(rows[0]), len(rows)))
        f.write(bytes(c for row in rows for p in row for c in p))


def pgm(name, rows):
    with open(name, "wb") as f:
        f.write(b"P5 %d %d 255\n" % (len(rows[0]), len(rows)))
        f.write(bytes(v for row in rows for v in row))


def pam(name, rows, depth, tupltype):
    with open(name, "wb") as f:
        f.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n"
                % (len(rows[0]), len(rows), depth, tupltype))
        f.write(bytes(c for row in rows for p in row for c in p))


ppm("ref18.ppm", REF18)
ppm("tall18.ppm", REF18 * 3)  # 6 x 9, for the interlaced files
ppm("ref15.ppm", REF15)
ppm("ref4.ppm", REF4)
ppm("ref8.ppm", REF8)
pgm("ref2.pgm", [[0 if v else 255 for v in row] for row in REF2])
pgm("gray.pgm", GRAY)
pam("ref18a.pam", [[p + (a,) for p, a in zip(row, arow)] for row, arow in zip(REF18, ALPHA)], 4, b"RGB_ALPHA")
pam("graya.pam", [[(v, a) for v, a in zip(row, arow)] for row, arow in zip(GRAY, ALPHA)], 2, b"GRAYSCALE_ALPHA")
# 32 x 16: two flat 16 x 16 blocks (whole JPEG MCUs even with chroma
# subsampling) of the same chroma, which JPEG keeps nearly exact
BLOCKS = [[(200, 140, 90)] * 16 + [(110, 50, 0)] * 16 for _ in range(16)]
ppm("blocks.ppm", BLOCKS)
pgm("grayblocks.pgm", [[40] * 16 + [210] * 16 for _ in range(16)])
