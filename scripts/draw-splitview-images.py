#!/usr/bin/env python3
"""Draws the split view's images into resources/Theme/Common:
toolbar_splitview.png (a strip of 16x15 toolbar images, in the order the
page's toolbar lists them) and the cell buttons' 18x18 BMP images.
Plain Python (zlib only): run it again after changing a drawing."""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "Theme", "Common")

W, H = 16, 15
DARK = (40, 64, 110)
GRID = (70, 110, 170)
LIGHT = (228, 236, 248)
GREEN = (46, 160, 67)
RED = (200, 40, 40)
GREY = (90, 90, 90)


class Canvas:
    def __init__(self, w, h, fill=None):
        self.w, self.h = w, h
        self.px = [[fill for _ in range(w)] for _ in range(h)]

    def dot(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.dot(x, y0, c)
            self.dot(x, y1, c)
        for y in range(y0, y1 + 1):
            self.dot(x0, y, c)
            self.dot(x1, y, c)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.dot(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def triangle(self, pts, c):
        (ax, ay), (bx, by), (cx, cy) = pts

        def side(px, py, x0, y0, x1, y1):
            return (px - x1) * (y0 - y1) - (x0 - x1) * (py - y1)

        for y in range(self.h):
            for x in range(self.w):
                d1 = side(x + 0.5, y + 0.5, ax, ay, bx, by)
                d2 = side(x + 0.5, y + 0.5, bx, by, cx, cy)
                d3 = side(x + 0.5, y + 0.5, cx, cy, ax, ay)
                if not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0)):
                    self.dot(x, y, c)


def layout(cells):
    """cells: (x, y, w, h) in units of a 4x4 grid over the 14x13 area."""
    c = Canvas(W, H)
    for (x, y, w, h), in [(cell,) for cell in cells]:
        x0, y0 = 1 + x * 14 // 4, 1 + y * 13 // 4
        x1, y1 = 1 + (x + w) * 14 // 4, 1 + (y + h) * 13 // 4
        c.fill(x0, y0, x1, y1, LIGHT)
        c.frame(x0, y0, x1, y1, DARK)
    return c


def grid(n):
    step = 4 // n if n in (1, 2, 4) else None
    if n == 3:
        c = Canvas(W, H)
        xs, ys = [1, 5, 10, 14], [1, 5, 9, 13]
        for j in range(3):
            for i in range(3):
                c.fill(xs[i], ys[j], xs[i + 1], ys[j + 1], LIGHT)
                c.frame(xs[i], ys[j], xs[i + 1], ys[j + 1], DARK)
        return c
    return layout([(i * step, j * step, step, step) for j in range(n) for i in range(n)])


def six():
    c = Canvas(W, H)
    xs, ys = [1, 5, 10, 14], [1, 5, 9, 13]
    c.fill(1, 1, 10, 9, LIGHT)
    c.frame(1, 1, 10, 9, DARK)
    for (i, j) in [(2, 0), (2, 1), (0, 2), (1, 2), (2, 2)]:
        c.fill(xs[i], ys[j], xs[i + 1], ys[j + 1], LIGHT)
        c.frame(xs[i], ys[j], xs[i + 1], ys[j + 1], DARK)
    return c


def eight():
    cells = [(0, 0, 3, 3)] + [(3, j, 1, 1) for j in range(3)] + [(i, 3, 1, 1) for i in range(4)]
    return layout(cells)


def arrow(left):
    c = Canvas(W, H)
    if left:
        c.triangle([(11, 2), (11, 13), (3, 7.5)], DARK)
    else:
        c.triangle([(5, 2), (5, 13), (13, 7.5)], DARK)
    return c


def ratio():
    c = Canvas(W, H)
    c.frame(0, 2, 15, 12, DARK)
    c.fill(3, 5, 12, 9, GRID)
    return c


def mode():
    c = Canvas(W, H)
    c.frame(1, 2, 14, 12, DARK)
    c.triangle([(5, 4), (5, 11), (11, 7.5)], GREEN)
    return c


def camera(mark):
    c = Canvas(W, H)
    c.fill(1, 4, 14, 12, DARK)
    c.fill(5, 2, 9, 4, DARK)
    c.fill(5, 6, 10, 10, LIGHT)
    c.fill(7, 7, 8, 9, GRID)
    if mark:
        c.fill(11, 0, 15, 3, RED)
    return c


def speaker(on, size=(W, H), dx=0, dy=0, colour=DARK):
    c = Canvas(*size)
    c.fill(1 + dx, 5 + dy, 3 + dx, 9 + dy, colour)
    c.triangle([(3 + dx, 5 + dy), (3 + dx, 10 + dy), (8 + dx, 14.5 + dy)], colour)
    c.triangle([(3 + dx, 5 + dy), (8 + dx, 0.5 + dy), (8 + dx, 10 + dy)], colour)
    c.fill(3 + dx, 5 + dy, 7 + dx, 9 + dy, colour)
    if on:
        c.line(10 + dx, 5 + dy, 10 + dx, 9 + dy, GREEN)
        c.line(12 + dx, 3 + dy, 12 + dx, 11 + dy, GREEN)
        c.line(14 + dx, 1 + dy, 14 + dx, 13 + dy, GREEN)
    else:
        c.line(10 + dx, 4 + dy, 14 + dx, 10 + dy, RED)
        c.line(14 + dx, 4 + dy, 10 + dx, 10 + dy, RED)
    return c


def microphone(talking):
    c = Canvas(W, H)
    colour = RED if talking else DARK
    c.fill(6, 1, 9, 8, colour)
    c.line(4, 6, 4, 8, DARK)
    c.line(11, 6, 11, 8, DARK)
    c.line(4, 9, 7, 11, DARK)
    c.line(11, 9, 8, 11, DARK)
    c.line(7, 11, 7, 13, DARK)
    c.line(8, 11, 8, 13, DARK)
    c.fill(4, 14, 11, 14, DARK)
    return c


def start():
    c = Canvas(W, H)
    c.triangle([(3, 1), (3, 14), (14, 7.5)], GREEN)
    return c


def stop():
    c = Canvas(W, H)
    c.fill(3, 3, 12, 11, RED)
    return c


# In the toolbar's order, then the sound-on and talking images.
STRIP = [
    grid(2), grid(1), grid(2), six(), eight(), grid(3), grid(4), arrow(True), arrow(False),
    ratio(), mode(), camera(False), camera(True), speaker(False), microphone(False), start(), stop(),
    speaker(True), microphone(True),
]


def write_png(path, canvas):
    raw = b""
    for row in canvas.px:
        raw += b"\0" + b"".join(bytes(p + (255,)) if p else b"\0\0\0\0" for p in row)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", canvas.w, canvas.h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def write_bmp(path, canvas, background):
    stride = (canvas.w * 3 + 3) & ~3
    body = b""
    for row in reversed(canvas.px):
        line = b"".join(bytes(reversed(p or background)) for p in row)
        body += line + b"\0" * (stride - len(line))
    head = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, canvas.w, canvas.h, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(head + info + body)


def strip():
    out = Canvas(W * len(STRIP), H)
    for i, image in enumerate(STRIP):
        for y in range(H):
            for x in range(W):
                out.px[y][i * W + x] = image.px[y][x]
    return out


def cell_button(kind, over):
    background = (200, 60, 60) if over and kind == "close" else ((120, 150, 200) if over else (241, 239, 228))
    c = Canvas(18, 18)
    c.frame(0, 0, 17, 17, (172, 168, 153))
    if kind == "close":
        ink = (255, 255, 255) if over else (60, 60, 60)
        for d in (0, 1):
            c.line(5 + d, 5, 12 + d, 12, ink)
            c.line(12 + d, 5, 5 + d, 12, ink)
    else:
        sound = speaker(kind == "start", (18, 18), 1, 1, (255, 255, 255) if over else DARK)
        for y in range(1, 17):
            for x in range(1, 17):
                if sound.px[y][x]:
                    c.px[y][x] = sound.px[y][x]
    return c, background


if __name__ == "__main__":
    write_png(os.path.join(OUT, "toolbar_splitview.png"), strip())
    for kind, name in (("close", "close"), ("stop", "stopmonitor"), ("start", "startmonitor")):
        for over, suffix in ((False, "nomal"), (True, "over")):
            canvas, background = cell_button(kind, over)
            write_bmp(os.path.join(OUT, f"{name}_{suffix}.bmp"), canvas, background)
