#!/usr/bin/env python3
"""Draws the application's own PNG icons (1x, 2x and 3x) into src/images/.

Plain Python (zlib + struct), no imaging library: each icon is a small signed-distance
drawing of circles, rings and rounded boxes, antialiased by supersampling. The sign-in
logo's lettering is drawn from the outlines of DejaVu Sans Bold (Debian package
fonts-dejavu-core, installed by scripts/install-deps), read straight from its TrueType
file. Only this script needs the font: the build uses the committed PNGs.
Run it again after changing a drawing and commit its output.
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "images")


def png(path, width, height, pixels):
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)
    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def rounded_box(x, y, cx, cy, hw, hh, r):
    qx, qy = abs(x - cx) - hw + r, abs(y - cy) - hh + r
    return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r


def ring(x, y, cx, cy, radius, thickness):
    return abs(math.hypot(x - cx, y - cy) - radius) - thickness / 2


def render(width, height, layers, samples=4):
    """layers: list of (distance function over unit coordinates, (r, g, b))."""
    # A layer may need the pixel grid first (lettering); it then gives its inside test.
    layers = [(dist.prepare(width, height, samples) if hasattr(dist, "prepare") else dist, rgb)
              for dist, rgb in layers]
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    u = (px + (sx + 0.5) / samples) / width
                    v = (py + (sy + 0.5) / samples) / height
                    colour = None
                    for dist, rgb in layers:
                        if dist(u, v) <= 0:
                            colour = rgb
                    if colour is not None:
                        acc[0] += colour[0]; acc[1] += colour[1]; acc[2] += colour[2]; acc[3] += 1
            n = samples * samples
            alpha = acc[3] / n
            if acc[3]:
                row += [int(acc[0] / acc[3]), int(acc[1] / acc[3]), int(acc[2] / acc[3]), int(alpha * 255 + 0.5)]
            else:
                row += [0, 0, 0, 0]
        rows.append(row)
    return rows


def mark(fg, bg=None):
    """The product mark: an open ring with a dot, optionally on a rounded tile."""
    layers = []
    if bg is not None:
        layers.append((lambda u, v: rounded_box(u, v, 0.5, 0.5, 0.46, 0.46, 0.14), bg))
    gap = lambda u, v: -(abs(v - 0.5) - 0.07) if u > 0.5 else 1.0
    layers.append((lambda u, v: max(ring(u, v, 0.5, 0.5, 0.27, 0.11), gap(u, v)), fg))
    layers.append((lambda u, v: math.hypot(u - 0.5, v - 0.5) - 0.08, fg))
    return layers


DARK = (0x30, 0x40, 0x4f)
WHITE = (0xff, 0xff, 0xff)
BLUE = (0x33, 0x7a, 0xb7)

ICONS = {
    # name: (base width, base height, layers)
    "windows_dark_app_icon": (32, 32, mark(WHITE, DARK)),
    "windows_white_app_icon": (32, 32, mark(DARK, WHITE)),
    "windows_dark_tray_icon": (16, 16, mark(DARK)),
    "windows_white_tray_icon": (16, 16, mark(WHITE)),
    "mac_tray_icon": (16, 16, mark((0, 0, 0))),
}


FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


class TrueTypeFont:
    """The glyph outlines, advances and kerning pairs of a TrueType font file."""

    def __init__(self, path):
        try:
            with open(path, "rb") as f:
                self.data = f.read()
        except OSError as error:
            raise SystemExit("%s: %s (install fonts-dejavu-core, e.g. with scripts/install-deps)"
                             % (path, error.strerror))
        count = self.u16(4)
        self.tables = {}
        for i in range(count):
            tag, _, offset, _ = struct.unpack(">4sIII", self.data[12 + 16 * i:28 + 16 * i])
            self.tables[tag.decode("latin-1")] = offset
        head = self.tables["head"]
        self.units_per_em = self.u16(head + 18)
        self.long_loca = self.i16(head + 50) == 1
        self.metric_count = self.u16(self.tables["hhea"] + 34)
        self.cmap = self.read_cmap()
        self.kerning = self.read_kerning()

    def u16(self, offset):
        return struct.unpack(">H", self.data[offset:offset + 2])[0]

    def i16(self, offset):
        return struct.unpack(">h", self.data[offset:offset + 2])[0]

    def u32(self, offset):
        return struct.unpack(">I", self.data[offset:offset + 4])[0]

    def read_cmap(self):
        """Character code to glyph index, from the Unicode BMP subtable (format 4)."""
        base = self.tables["cmap"]
        for i in range(self.u16(base + 2)):
            platform, encoding, offset = struct.unpack(">HHI", self.data[base + 4 + 8 * i:base + 12 + 8 * i])
            table = base + offset
            if (platform, encoding) in ((3, 1), (0, 3)) and self.u16(table) == 4:
                break
        else:
            raise SystemExit("no Unicode character map in the font")
        segments = self.u16(table + 6) // 2
        ends, starts = table + 14, table + 16 + 2 * segments
        deltas, ranges = starts + 2 * segments, starts + 4 * segments
        mapping = {}
        for s in range(segments):
            end, start = self.u16(ends + 2 * s), self.u16(starts + 2 * s)
            delta, range_offset = self.u16(deltas + 2 * s), self.u16(ranges + 2 * s)
            for code in range(start, min(end, 0xFFFE) + 1):
                if range_offset == 0:
                    glyph = (code + delta) & 0xFFFF
                else:
                    glyph = self.u16(ranges + 2 * s + range_offset + 2 * (code - start))
                    glyph = (glyph + delta) & 0xFFFF if glyph else 0
                mapping[code] = glyph
        return mapping

    def read_kerning(self):
        pairs = {}
        base = self.tables.get("kern")
        if base is None or self.u16(base) != 0:
            return pairs
        offset = base + 4
        for _ in range(self.u16(base + 2)):
            length, coverage = self.u16(offset + 2), self.u16(offset + 4)
            # Format 0, horizontal kerning values.
            if coverage >> 8 == 0 and coverage & 0x7 == 0x1:
                for i in range(self.u16(offset + 6)):
                    left, right, value = struct.unpack(">HHh", self.data[offset + 14 + 6 * i:offset + 20 + 6 * i])
                    pairs[(left, right)] = value
            offset += length
        return pairs

    def advance(self, glyph):
        index = min(glyph, self.metric_count - 1)
        return self.u16(self.tables["hmtx"] + 4 * index)

    def contours(self, glyph):
        """The outline as contours of (x, y, on_curve) points, in font units."""
        loca = self.tables["loca"]
        if self.long_loca:
            start, end = self.u32(loca + 4 * glyph), self.u32(loca + 4 * glyph + 4)
        else:
            start, end = 2 * self.u16(loca + 2 * glyph), 2 * self.u16(loca + 2 * glyph + 2)
        if start == end:
            return []
        offset = self.tables["glyf"] + start
        count = self.i16(offset)
        if count < 0:
            return self.composite_contours(offset + 10)
        ends = [self.u16(offset + 10 + 2 * i) for i in range(count)]
        points = ends[-1] + 1 if ends else 0
        position = offset + 10 + 2 * count
        position += 2 + self.u16(position)
        flags = []
        while len(flags) < points:
            flag = self.data[position]
            position += 1
            repeat = 0
            if flag & 8:
                repeat = self.data[position]
                position += 1
            flags += [flag] * (repeat + 1)
        coordinates = []
        for short, same in ((2, 16), (4, 32)):
            value, values = 0, []
            for flag in flags:
                if flag & short:
                    step = self.data[position]
                    position += 1
                    value += step if flag & same else -step
                elif not flag & same:
                    value += self.i16(position)
                    position += 2
                values.append(value)
            coordinates.append(values)
        result, first = [], 0
        for last in ends:
            result.append([(coordinates[0][i], coordinates[1][i], bool(flags[i] & 1))
                           for i in range(first, last + 1)])
            first = last + 1
        return result

    def composite_contours(self, offset):
        result = []
        while True:
            flags, glyph = self.u16(offset), self.u16(offset + 2)
            offset += 4
            if flags & 1:
                dx, dy = self.i16(offset), self.i16(offset + 2)
                offset += 4
            else:
                dx, dy = struct.unpack(">bb", self.data[offset:offset + 2])
                offset += 2
            scale = (1.0, 0.0, 0.0, 1.0)
            if flags & 8:
                scale = (self.i16(offset) / 16384.0, 0.0, 0.0, self.i16(offset) / 16384.0)
                offset += 2
            elif flags & 0x40:
                scale = (self.i16(offset) / 16384.0, 0.0, 0.0, self.i16(offset + 2) / 16384.0)
                offset += 4
            elif flags & 0x80:
                scale = tuple(self.i16(offset + 2 * i) / 16384.0 for i in range(4))
                offset += 8
            a, b, c, d = scale
            for contour in self.contours(glyph):
                result.append([(a * x + c * y + dx, b * x + d * y + dy, on) for x, y, on in contour])
            if not flags & 0x20:
                return result


def flatten(contour, steps=8):
    """A closed polygon through a contour of quadratic B-spline points."""
    if not contour:
        return []
    points = list(contour)
    # Start on a point on the curve; between two control points lies an implied one.
    start = next((i for i, p in enumerate(points) if p[2]), None)
    if start is None:
        a, b = points[0], points[1]
        points.insert(1, ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, True))
        start = 1
    points = points[start:] + points[:start]
    polygon = [(points[0][0], points[0][1])]
    control = None
    for x, y, on in points[1:] + points[:1]:
        if on:
            if control is None:
                polygon.append((x, y))
            else:
                polygon += quadratic(polygon[-1], control, (x, y), steps)
                control = None
        elif control is None:
            control = (x, y)
        else:
            middle = ((control[0] + x) / 2, (control[1] + y) / 2)
            polygon += quadratic(polygon[-1], control, middle, steps)
            control = (x, y)
    return polygon


def quadratic(p0, p1, p2, steps):
    return [((1 - t) ** 2 * p0[0] + 2 * (1 - t) * t * p1[0] + t * t * p2[0],
             (1 - t) ** 2 * p0[1] + 2 * (1 - t) * t * p1[1] + t * t * p2[1])
            for t in (i / steps for i in range(1, steps + 1))]


class Lettering:
    """A line of text fitted into a box of the image (unit coordinates, left-aligned,
    centred vertically on its ink), filled by the non-zero winding rule."""

    def __init__(self, text, font, left, top, right, bottom):
        self.box = (left, top, right, bottom)
        self.polygons = []
        pen, previous = 0, None
        for character in text:
            glyph = font.cmap.get(ord(character), 0)
            if previous is not None:
                pen += font.kerning.get((previous, glyph), 0)
            for contour in font.contours(glyph):
                # Font units point up; image rows go down.
                self.polygons.append([(pen + x, -y) for x, y in flatten(contour)])
            pen += font.advance(glyph)
            previous = glyph
        xs = [x for polygon in self.polygons for x, _ in polygon]
        ys = [y for polygon in self.polygons for _, y in polygon]
        self.ink = (min(xs), min(ys), max(xs), max(ys))

    def prepare(self, width, height, samples):
        left, top, right, bottom = self.box
        x0, y0, x1, y1 = self.ink
        # Sample grid units per font unit, the same across and down: no distortion.
        scale = min((right - left) * width / (x1 - x0), (bottom - top) * height / (y1 - y0)) * samples
        offset_x = left * width * samples - x0 * scale
        offset_y = ((top + bottom) / 2 * height) * samples - (y0 + y1) / 2 * scale
        edges = []
        for polygon in self.polygons:
            points = [(offset_x + x * scale, offset_y + y * scale) for x, y in polygon]
            for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
                if ay != by:
                    edges.append((ax, ay, bx, by))
        inside = set()
        for row in range(height * samples):
            y = row + 0.5
            crossings = []
            for ax, ay, bx, by in edges:
                if (ay <= y < by) or (by <= y < ay):
                    crossings.append((ax + (y - ay) * (bx - ax) / (by - ay), 1 if by > ay else -1))
            crossings.sort()
            winding = 0
            for (x, direction), following in zip(crossings, crossings[1:] + [(None, 0)]):
                winding += direction
                if winding != 0 and following[0] is not None:
                    for column in range(int(math.ceil(x - 0.5)), int(math.ceil(following[0] - 0.5))):
                        inside.add((column, row))

        def dist(u, v):
            return -1.0 if (int(u * width * samples), int(v * height * samples)) in inside else 1.0
        return dist


def logo_layers():
    layers = []
    # the mark on the left, the service's name beside it where the old bars stood
    for dist, rgb in mark(WHITE, BLUE):
        layers.append(((lambda d: lambda u, v: d(u * 4.0, v))(dist), rgb))
    layers.append((Lettering("Talvoria", TrueTypeFont(FONT_FILE), 0.30, 0.22, 0.97, 0.78), DARK))
    return layers


ICONS["talvoria_logo"] = (160, 40, logo_layers)


# The main window's icons: one line weight, round ends and the same palette as the mark,
# so that the top bar, the lists and the action buttons read as one set. Pressed forms are
# the same drawing in the darker blue.
GREY = (0x61, 0x62, 0x64)
LIGHT = (0xc8, 0xd3, 0xde)
PRESSED = (0x2b, 0x67, 0x9b)
GREEN = (0x26, 0xa6, 0x44)
LINE = 0.09


def segment(x, y, ax, ay, bx, by, width=LINE):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - ax - t * dx, y - ay - t * dy) - width / 2


def polyline(points, width=LINE):
    pairs = list(zip(points, points[1:]))
    return lambda u, v: min(segment(u, v, a[0], a[1], b[0], b[1], width) for a, b in pairs)


def frame(cx, cy, hw, hh, r, width=LINE):
    return lambda u, v: abs(rounded_box(u, v, cx, cy, hw, hh, r)) - width / 2


def disc(cx, cy, radius):
    return lambda u, v: math.hypot(u - cx, v - cy) - radius


def gear(colour):
    def teeth(u, v):
        angle = math.atan2(v - 0.5, u - 0.5)
        radius = 0.40 if math.cos(angle * 8) > 0.0 else 0.31
        return math.hypot(u - 0.5, v - 0.5) - radius
    return [(teeth, colour), (disc(0.5, 0.5, 0.14), None)]


def group(colour):
    return [
        (disc(0.66, 0.34, 0.12), colour),
        (lambda u, v: max(rounded_box(u, v, 0.66, 0.80, 0.24, 0.22, 0.20), v - 0.86), colour),
        (disc(0.36, 0.36, 0.17), None),
        (lambda u, v: max(rounded_box(u, v, 0.36, 0.86, 0.31, 0.26, 0.24), v - 0.94) - 0.06, None),
        (disc(0.36, 0.36, 0.13), colour),
        (lambda u, v: max(rounded_box(u, v, 0.36, 0.86, 0.27, 0.24, 0.22), v - 0.90), colour),
    ]


def monitor(colour):
    return [
        (frame(0.5, 0.42, 0.40, 0.28, 0.08), colour),
        (polyline([(0.5, 0.70), (0.5, 0.84)]), colour),
        (polyline([(0.30, 0.88), (0.70, 0.88)]), colour),
    ]


def terminal(colour):
    return [
        (frame(0.5, 0.5, 0.42, 0.36, 0.08), colour),
        (polyline([(0.26, 0.36), (0.40, 0.50), (0.26, 0.64)]), colour),
        (polyline([(0.50, 0.66), (0.72, 0.66)]), colour),
    ]


def remote_mark(colour):
    # The product mark on its own, drawn with the set's line weight.
    return [(lambda u, v: max(ring(u, v, 0.5, 0.5, 0.34, LINE * 1.2),
                              -(abs(v - 0.5) - 0.08) if u > 0.5 else 1.0), colour),
            (disc(0.5, 0.5, 0.10), colour)]


def exchange(colour):
    # Two opposed arrows in a ring: a screen shared both ways.
    return [
        (lambda u, v: ring(u, v, 0.5, 0.5, 0.40, LINE), colour),
        (polyline([(0.30, 0.42), (0.70, 0.42), (0.60, 0.32)]), colour),
        (polyline([(0.70, 0.58), (0.30, 0.58), (0.40, 0.68)]), colour),
    ]


def bolt(colour):
    # A screen with a spark: a quick connection.
    return [
        (frame(0.5, 0.5, 0.40, 0.40, 0.12), colour),
        (polyline([(0.56, 0.24), (0.40, 0.54), (0.60, 0.46), (0.44, 0.76)]), colour),
    ]


def external_link(colour):
    return [
        (lambda u, v: max(frame(0.44, 0.56, 0.32, 0.32, 0.08)(u, v), -rounded_box(u, v, 0.80, 0.20, 0.30, 0.30, 0.0)), colour),
        (polyline([(0.46, 0.54), (0.86, 0.14)]), colour),
        (polyline([(0.58, 0.14), (0.86, 0.14), (0.86, 0.42)]), colour),
    ]


def kebab(colour):
    return [(disc(0.5, y, 0.10), colour) for y in (0.18, 0.5, 0.82)]


def info(colour):
    return [
        (disc(0.5, 0.5, 0.47), colour),
        (disc(0.5, 0.28, 0.08), None),
        (lambda u, v: rounded_box(u, v, 0.5, 0.62, 0.07, 0.18, 0.06), None),
    ]


def check_circle(colour):
    return [
        (disc(0.5, 0.5, 0.48), colour),
        (polyline([(0.28, 0.52), (0.44, 0.68), (0.74, 0.36)], 0.11), WHITE),
    ]


def clear(colour):
    return [
        (disc(0.5, 0.5, 0.46), colour),
        (polyline([(0.34, 0.34), (0.66, 0.66)], 0.10), None),
        (polyline([(0.66, 0.34), (0.34, 0.66)], 0.10), None),
    ]


ICONS.update({
    "app_icon": (24, 24, mark(WHITE, BLUE)),
    "settings_icon": (22, 22, gear(WHITE)),
    "settings_clicked_icon": (22, 22, gear(LIGHT)),
    "group_icon": (20, 20, group(GREY)),
    "device_manage_icon": (16, 16, kebab(GREY)),
    "info_icon": (14, 14, info(BLUE)),
    "check-circle-solid": (35, 35, check_circle(GREEN)),
    "clear_icon": (16, 16, clear((0x9a, 0x9b, 0x9d))),
})
for name, drawing in (("rdp", monitor), ("terminal", terminal), ("orvex_remote", remote_mark),
                      ("teamviewer", exchange), ("splashtop", bolt), ("external_link", external_link)):
    ICONS[name + "_icon"] = (20, 20, drawing(BLUE))
    ICONS[name + "_clicked_icon"] = (20, 20, drawing(PRESSED))


# Node-class icons of the device list: a white glyph on the blue tile of the mark.

def segment(x, y, ax, ay, bx, by, thickness):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - ax - t * dx, y - ay - t * dy) - thickness / 2


def outline_box(x, y, cx, cy, hw, hh, r, thickness):
    return abs(rounded_box(x, y, cx, cy, hw, hh, r)) - thickness / 2


def circle(x, y, cx, cy, radius):
    return math.hypot(x - cx, y - cy) - radius


def tile(*glyph):
    layers = [(lambda u, v: rounded_box(u, v, 0.5, 0.5, 0.46, 0.46, 0.14), BLUE)]
    layers += [(dist, WHITE) for dist in glyph]
    return layers


def cut(dist):
    """A layer in the tile's colour that clears part of a glyph drawn before it."""
    return (dist, BLUE)


NODE_ICONS = {
    # a window: frame, title bar and two panes
    "windows_icon": tile(
        lambda u, v: outline_box(u, v, 0.5, 0.52, 0.27, 0.23, 0.04, 0.06),
        lambda u, v: rounded_box(u, v, 0.5, 0.33, 0.27, 0.05, 0.03),
        lambda u, v: segment(u, v, 0.5, 0.38, 0.5, 0.74, 0.05)),
    # a fruit with a leaf
    "apple_icon": tile(
        lambda u, v: min(circle(u, v, 0.41, 0.58, 0.17), circle(u, v, 0.59, 0.58, 0.17)),
        lambda u, v: segment(u, v, 0.5, 0.42, 0.56, 0.26, 0.05),
        lambda u, v: math.hypot((u - 0.64) / 1.6, v - 0.29) - 0.04),
    # a terminal prompt
    "linux_icon": tile(
        lambda u, v: outline_box(u, v, 0.5, 0.5, 0.28, 0.24, 0.05, 0.06),
        lambda u, v: min(segment(u, v, 0.35, 0.40, 0.46, 0.50, 0.06), segment(u, v, 0.46, 0.50, 0.35, 0.60, 0.06)),
        lambda u, v: segment(u, v, 0.52, 0.62, 0.66, 0.62, 0.06)),
    # a host carrying three machines
    "vm_host_icon": tile(
        lambda u, v: rounded_box(u, v, 0.5, 0.72, 0.30, 0.05, 0.03),
        *[(lambda x: lambda u, v: rounded_box(u, v, x, 0.48, 0.07, 0.13, 0.03))(x) for x in (0.29, 0.5, 0.71)]),
    # a machine inside a frame
    "vm_guest_icon": tile(
        lambda u, v: outline_box(u, v, 0.5, 0.5, 0.28, 0.28, 0.07, 0.05),
        lambda u, v: rounded_box(u, v, 0.5, 0.5, 0.13, 0.13, 0.03)),
    # a cloud
    "cloud_icon": tile(
        lambda u, v: min(circle(u, v, 0.40, 0.54, 0.12), circle(u, v, 0.56, 0.46, 0.16),
                         circle(u, v, 0.68, 0.58, 0.10), rounded_box(u, v, 0.52, 0.62, 0.22, 0.06, 0.06))),
    # two stacked servers with their lights
    "server_icon": tile(
        lambda u, v: outline_box(u, v, 0.5, 0.36, 0.26, 0.11, 0.04, 0.05),
        lambda u, v: outline_box(u, v, 0.5, 0.64, 0.26, 0.11, 0.04, 0.05),
        lambda u, v: min(circle(u, v, 0.64, 0.36, 0.035), circle(u, v, 0.64, 0.64, 0.035))),
    # a globe: outline, meridian and equator
    "globe_icon": tile(
        lambda u, v: ring(u, v, 0.5, 0.5, 0.26, 0.05),
        lambda u, v: abs(math.hypot((u - 0.5) / 0.45, v - 0.5) - 0.26) * 0.45 - 0.025,
        lambda u, v: segment(u, v, 0.25, 0.5, 0.75, 0.5, 0.05)),
    # a question mark: an open hook over a dot
    "question_icon": tile(
        lambda u, v: max(ring(u, v, 0.5, 0.38, 0.13, 0.07), -(v - 0.44) if u < 0.5 else -1.0),
        lambda u, v: segment(u, v, 0.5, 0.51, 0.5, 0.60, 0.07),
        lambda u, v: circle(u, v, 0.5, 0.72, 0.05)),
}

for icon_name, icon_layers in NODE_ICONS.items():
    ICONS[icon_name] = (24, 24, icon_layers)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, (w, h, layers) in ICONS.items():
        # The logo reads its font only when the icons are drawn.
        if callable(layers):
            layers = layers()
        for scale, suffix in ((1, ""), (2, "@2x"), (3, "@3x")):
            png(os.path.join(OUT, name + suffix + ".png"), w * scale, h * scale, render(w * scale, h * scale, layers))
    names = sorted(f for f in os.listdir(OUT) if f.endswith(".png"))
    with open(os.path.join(OUT, "images.qrc"), "w") as f:
        f.write("<RCC>\n    <qresource prefix=\"/images\">\n")
        for n in names:
            f.write("        <file>%s</file>\n" % n)
        f.write("    </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
