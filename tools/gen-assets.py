#!/usr/bin/python3
"""Makes the artwork and the button sound embedded in Lumivane (assets/Data, assets/Bin).

    /usr/bin/python3 tools/gen-assets.py [assets-folder]

Needs Debian's python3-pil and python3-numpy and the fonts of fonts-dancingscript, fonts-lobster,
fonts-liberation and fonts-dejavu-core (tools/install-deps installs them). The output is checked in;
the build does not run this script. Every picture is drawn at four times its size and scaled down,
so edges are smooth. Pictures that the programs tint are kept light and grey.
"""

import math
import os
import random
import struct
import sys
import wave

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

SS = 4  # supersampling factor

FONT_SCRIPT = "/usr/share/fonts/opentype/dancingscript/DancingScript-Bold.otf"
FONT_DISPLAY = "/usr/share/fonts/opentype/lobster/lobster.otf"
FONT_SANS_BOLD = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"
FONT_SANS = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"


# --- helpers -------------------------------------------------------------------------------------


def canvas(w, h, colour=(0, 0, 0, 0)):
    return Image.new("RGBA", (w * SS, h * SS), colour)


def finish(img, w, h):
    return img.resize((w, h), Image.LANCZOS)


def lerp(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(len(a)))


def gradient(w, h, top, bottom):
    """A vertical RGBA gradient image of w x h (already at the drawing scale)."""
    t = np.linspace(0.0, 1.0, h)[:, None, None]
    top = np.array(top, dtype=np.float64)[None, None, :]
    bottom = np.array(bottom, dtype=np.float64)[None, None, :]
    arr = top + (bottom - top) * t
    arr = np.repeat(arr, w, axis=1)
    return Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8), "RGBA")


def shape_mask(size, draw_fn):
    mask = Image.new("L", size, 0)
    draw_fn(ImageDraw.Draw(mask))
    return mask


def paste_fill(img, fill_img, mask):
    """Composites fill_img over img where mask is set (mask scales fill_img's own alpha)."""
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    alpha = np.array(fill_img.split()[3], dtype=np.float64) * (np.array(mask, dtype=np.float64) / 255.0)
    fill = fill_img.copy()
    fill.putalpha(Image.fromarray(alpha.astype(np.uint8), "L"))
    layer.paste(fill, (0, 0))
    return Image.alpha_composite(img, layer)


def shadow(img, mask, offset, blur, opacity):
    """Adds a soft shadow of mask under img."""
    sh = Image.new("RGBA", img.size, (0, 0, 0, 0))
    m = mask.filter(ImageFilter.GaussianBlur(blur))
    m = Image.fromarray((np.array(m, dtype=np.float64) * opacity).astype(np.uint8), "L")
    black = Image.new("RGBA", img.size, (20, 24, 32, 255))
    sh.paste(black, offset, m)
    return Image.alpha_composite(sh, img)


def font(path, px):
    return ImageFont.truetype(path, px)


def text_centered(draw, centre, text, fnt, fill, anchor="mm"):
    draw.text(centre, text, font=fnt, fill=fill, anchor=anchor)


def fit_font(path, text, max_w, max_h, start):
    px = start
    while px > 6:
        f = font(path, px)
        l, t, r, b = f.getbbox(text)
        if r - l <= max_w and b - t <= max_h:
            return f
        px -= 1
    return font(path, px)


def rgb_only(img):
    return img.convert("RGB")


def save(img, root, name):
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    img.save(path, optimize=True)
    print("wrote", name, img.size, img.mode)


# --- engine pictures -----------------------------------------------------------------------------


def spark():
    """White, with a soft round glow in its alpha: 255 in the middle, ~235 at 16 px, ~60 at 32 px."""
    n = 128
    y, x = np.mgrid[0:n, 0:n].astype(np.float64)
    r = np.hypot(x - 63.5, y - 63.5)
    # alpha = 255 * exp(-(r / s)^p) through the two given points.
    p = math.log(math.log(255 / 60) / math.log(255 / 235)) / math.log(2)
    s = 16 / (math.log(255 / 235) ** (1 / p))
    a = 255 * np.exp(-np.power(r / s, p))
    a[a < 0.5] = 0
    arr = np.zeros((n, n, 4), dtype=np.uint8)
    arr[..., :3] = 255
    arr[..., 3] = np.round(a).astype(np.uint8)
    return Image.fromarray(arr, "RGBA")


def progress_bar():
    """800 x 10, RGB: a bright blue bar glowing in its middle rows."""
    w, h = 800, 10
    edge = np.array([12, 70, 200], dtype=np.float64)
    core = np.array([190, 238, 255], dtype=np.float64)
    y = (np.arange(h) + 0.5 - h / 2) / (h / 2)
    glow = np.exp(-(y / 0.55) ** 2)[:, None, None]
    x = np.arange(w)[None, :, None]
    sheen = 1.0 + 0.06 * np.sin(x / 23.0) * np.sin(x / 71.0)
    arr = edge + (core - edge) * glow
    arr = arr * sheen
    arr[1] = arr[1] * 0.9 + 255 * 0.1  # a thin highlight along the top
    return Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8), "RGB")


def progress_back():
    """800 x 10, RGBA: the dark rounded track under the bar."""
    w, h = 800, 10
    img = canvas(w, h)
    box = (0, 0, w * SS - 1, h * SS - 1)
    mask = shape_mask(img.size, lambda d: d.rounded_rectangle(box, radius=h * SS // 2, fill=255))
    fill = gradient(img.size[0], img.size[1], (10, 13, 22, 225), (44, 50, 68, 225))
    img = paste_fill(img, fill, mask)
    # A faint light rim along the lower edge and a darker inner shadow along the top.
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(box, radius=h * SS // 2, outline=(120, 132, 160, 110), width=SS)
    inner = shape_mask(img.size, lambda dr: dr.rounded_rectangle((SS, SS, w * SS - SS, 4 * SS),
                                                                 radius=2 * SS, fill=255))
    img = paste_fill(img, Image.new("RGBA", img.size, (0, 0, 0, 90)), inner)
    return finish(img, w, h)


def progress_label():
    """800 x 115, transparent but for a light rounded badge (rows 50-91, columns 273-532) reading
    "Loading Please Wait..." in script letters."""
    w, h = 800, 115
    img = canvas(w, h)
    x0, y0, x1, y1 = 273, 50, 532, 91
    box = (x0 * SS, y0 * SS, (x1 + 1) * SS - 1, (y1 + 1) * SS - 1)
    radius = 14 * SS
    mask = shape_mask(img.size, lambda d: d.rounded_rectangle(box, radius=radius, fill=255))
    fill = gradient(img.size[0], img.size[1], (255, 255, 255, 250), (255, 255, 255, 250))
    # The gradient runs over the badge's own rows only.
    badge = gradient(img.size[0], (y1 - y0 + 1) * SS, (255, 255, 255, 250), (218, 226, 240, 250))
    fill = Image.new("RGBA", img.size, (0, 0, 0, 0))
    fill.paste(badge, (0, y0 * SS))
    img = paste_fill(img, fill, mask)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(box, radius=radius, outline=(128, 146, 182, 255), width=SS)
    # A glossy band over the upper half.
    gloss_box = (box[0] + 3 * SS, box[1] + 2 * SS, box[2] - 3 * SS, box[1] + 16 * SS)
    gloss = shape_mask(img.size, lambda dr: dr.rounded_rectangle(gloss_box, radius=10 * SS, fill=255))
    img = paste_fill(img, Image.new("RGBA", img.size, (255, 255, 255, 80)), gloss)
    text = "Loading Please Wait..."
    f = fit_font(FONT_SCRIPT, text, (x1 - x0 - 30) * SS, (y1 - y0 - 8) * SS, 30 * SS)
    d = ImageDraw.Draw(img)
    cx, cy = (box[0] + box[2]) / 2, (box[1] + box[3]) / 2 + SS
    text_centered(d, (cx + SS, cy + SS), text, f, (255, 255, 255, 200))
    text_centered(d, (cx, cy), text, f, (34, 52, 104, 255))
    out = finish(img, w, h)
    # Nothing but the badge: clear every pixel outside its rectangle (resampling may bleed a little).
    arr = np.array(out)
    keep = np.zeros(arr.shape[:2], dtype=bool)
    keep[y0:y1 + 1, x0:x1 + 1] = True
    arr[~keep] = 0
    return Image.fromarray(arr, "RGBA")


# --- home buttons: light, grey, so that tinting shows --------------------------------------------


def round_button(n=128, glyph=None):
    img = canvas(n, n)
    c = n * SS / 2
    r = 56 * SS
    box = (c - r, c - r, c + r, c + r)
    mask = shape_mask(img.size, lambda d: d.ellipse(box, fill=255))
    img = shadow(img, mask, (0, 3 * SS), 4 * SS, 0.45)
    fill = gradient(img.size[0], img.size[1], (255, 255, 255, 255), (200, 205, 214, 255))
    img = paste_fill(img, fill, mask)
    d = ImageDraw.Draw(img)
    d.ellipse(box, outline=(132, 138, 150, 255), width=3 * SS)
    inner = (c - r + 7 * SS, c - r + 7 * SS, c + r - 7 * SS, c + r - 7 * SS)
    d.ellipse(inner, outline=(255, 255, 255, 170), width=2 * SS)
    # Glossy highlight on the upper half.
    hl = (c - r * 0.72, c - r * 0.86, c + r * 0.72, c + r * 0.05)
    hmask = shape_mask(img.size, lambda dr: dr.ellipse(hl, fill=255))
    hmask = hmask.filter(ImageFilter.GaussianBlur(3 * SS))
    img = paste_fill(img, Image.new("RGBA", img.size, (255, 255, 255, 120)), hmask)
    if glyph:
        glyph(img, c)
    return finish(img, n, n)


def glyph_layer(img, draw_fn, colour=(62, 68, 80, 255), emboss=True):
    mask = shape_mask(img.size, draw_fn)
    if emboss:
        light = Image.new("L", img.size, 0)
        light.paste(mask, (0, 2 * SS))
        img = paste_fill(img, Image.new("RGBA", img.size, (255, 255, 255, 200)), light)
    return paste_fill(img, Image.new("RGBA", img.size, colour), mask)


def ffrw():
    def glyph(img, c):
        u = SS

        def draw(d):
            for dx in (-24, 6):
                x = c + dx * u
                d.polygon([(x - 4 * u, c - 24 * u), (x + 26 * u, c), (x - 4 * u, c + 24 * u)], fill=255)

        out = glyph_layer(img, draw)
        img.paste(out)

    return round_button(glyph=glyph)


def exit_button():
    def glyph(img, c):
        u = SS
        L = 24 * u

        def draw(d):
            for sgn in (1, -1):
                d.line([(c - L, c - sgn * L), (c + L, c + sgn * L)], fill=255, width=13 * u)
            for px, py in ((c - L, c - L), (c + L, c + L), (c - L, c + L), (c + L, c - L)):
                d.ellipse((px - 6.5 * u, py - 6.5 * u, px + 6.5 * u, py + 6.5 * u), fill=255)

        img.paste(glyph_layer(img, draw))

    return round_button(glyph=glyph)


def bar_box():
    """A light glossy box filling the picture: it is stretched into the show's time bar."""
    n = 128
    img = canvas(n, n)
    box = (2 * SS, 10 * SS, (n - 2) * SS, (n - 10) * SS)
    mask = shape_mask(img.size, lambda d: d.rounded_rectangle(box, radius=30 * SS, fill=255))
    img = shadow(img, mask, (0, 2 * SS), 3 * SS, 0.35)
    fill = gradient(img.size[0], img.size[1], (255, 255, 255, 255), (196, 202, 212, 255))
    img = paste_fill(img, fill, mask)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(box, radius=30 * SS, outline=(140, 146, 158, 255), width=3 * SS)
    gl = (box[0] + 8 * SS, box[1] + 6 * SS, box[2] - 8 * SS, box[1] + 44 * SS)
    gmask = shape_mask(img.size, lambda dr: dr.rounded_rectangle(gl, radius=20 * SS, fill=255))
    gmask = gmask.filter(ImageFilter.GaussianBlur(2 * SS))
    img = paste_fill(img, Image.new("RGBA", img.size, (255, 255, 255, 150)), gmask)
    return finish(img, n, n)


# --- shape buttons -------------------------------------------------------------------------------


def tile(n=128):
    img = canvas(n, n)
    box = (5 * SS, 4 * SS, (n - 5) * SS, (n - 6) * SS)
    mask = shape_mask(img.size, lambda d: d.rounded_rectangle(box, radius=22 * SS, fill=255))
    img = shadow(img, mask, (0, 3 * SS), 3 * SS, 0.4)
    fill = gradient(img.size[0], img.size[1], (255, 255, 255, 255), (214, 218, 226, 255))
    img = paste_fill(img, fill, mask)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(box, radius=22 * SS, outline=(150, 155, 166, 255), width=3 * SS)
    return img


class Frame:
    """A picture frame in 3D: centre, right and up half-axes."""

    def __init__(self, centre, right, up):
        self.c = np.array(centre, dtype=np.float64)
        self.r = np.array(right, dtype=np.float64)
        self.u = np.array(up, dtype=np.float64)

    def corners(self):
        return [self.c - self.r + self.u, self.c + self.r + self.u, self.c + self.r - self.u,
                self.c - self.r - self.u]


def rot_x(a):
    c, s = math.cos(a), math.sin(a)
    return np.array([[1, 0, 0], [0, c, -s], [0, s, c]])


def rot_y(a):
    c, s = math.cos(a), math.sin(a)
    return np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]])


def rot_z(a):
    c, s = math.cos(a), math.sin(a)
    return np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]])


def draw_frames(img, frames, view, dist=7.0, fit=(90, 84), centre=(64, 63), fade=True, path=None):
    """Projects the frames through `view` (a rotation) in perspective, fits the drawing into a box of
    `fit` pixels around `centre`, and draws the frames, and the line `path` when given, far to near."""

    def project(p):
        q = view @ np.array(p, dtype=np.float64)
        return q[2], (q[0] / (q[2] + dist), -q[1] / (q[2] + dist))

    items = []
    for f in frames:
        proj = [project(p) for p in f.corners()]
        items.append((sum(z for z, _ in proj) / 4, "frame", [xy for _, xy in proj]))
    if path is not None:
        for p0, p1 in zip(path, path[1:]):
            (z0, a), (z1, b) = project(p0), project(p1)
            items.append(((z0 + z1) / 2, "line", [a, b]))
    xs = [x for _, _, poly in items for x, _ in poly]
    ys = [y for _, _, poly in items for _, y in poly]
    k = min(fit[0] / (max(xs) - min(xs)), fit[1] / (max(ys) - min(ys))) * SS
    mx, my = (max(xs) + min(xs)) / 2, (max(ys) + min(ys)) / 2
    items.sort(key=lambda it: -it[0])
    zs = [it[0] for it in items]
    zmin, zmax = min(zs), max(zs)
    d = ImageDraw.Draw(img)
    for z, kind, poly in items:
        screen = [(centre[0] * SS + (x - mx) * k, centre[1] * SS + (y - my) * k) for x, y in poly]
        depth = 0.0 if zmax == zmin or not fade else (z - zmin) / (zmax - zmin)
        if kind == "frame":
            draw_photo(img, screen, depth)
        else:
            colour = lerp((96, 102, 116), (190, 194, 204), depth)
            d.line(screen, fill=colour + (255,), width=int((3.0 - 1.4 * depth) * SS))


def draw_photo(img, poly, depth):
    """A small photograph: light grey paper, dark edge and a simple landscape inside."""
    edge = lerp((58, 62, 72), (128, 132, 142), depth * 0.8)
    paper = lerp((246, 247, 250), (226, 229, 234), depth)
    d = ImageDraw.Draw(img)
    d.polygon(poly, fill=paper + (255,))
    # The picture inside: the quad shrunk toward its centre, sky above and a hill below.
    cxp = sum(p[0] for p in poly) / 4
    cyp = sum(p[1] for p in poly) / 4
    inner = [(cxp + (p[0] - cxp) * 0.72, cyp + (p[1] - cyp) * 0.72) for p in poly]
    sky = lerp((170, 176, 188), (200, 204, 212), depth)
    hill = lerp((104, 110, 122), (160, 164, 172), depth)
    d.polygon(inner, fill=sky + (255,))
    a, b, c, e = inner  # top-left, top-right, bottom-right, bottom-left

    def at(u, v):  # bilinear point inside the inner quad
        top = (a[0] + (b[0] - a[0]) * u, a[1] + (b[1] - a[1]) * u)
        bot = (e[0] + (c[0] - e[0]) * u, e[1] + (c[1] - e[1]) * u)
        return (top[0] + (bot[0] - top[0]) * v, top[1] + (bot[1] - top[1]) * v)

    d.polygon([at(0, 1), at(0, 0.62), at(0.38, 0.38), at(0.7, 0.66), at(1, 0.5), at(1, 1)],
              fill=hill + (255,))
    d.line(poly + [poly[0]], fill=edge + (255,), width=max(SS, int(1.6 * SS)), joint="curve")


def helix_point(turn, radius, rise, axis):
    """A point `turn` turns along a helix of `rise` units per turn, centred on the origin."""
    a = 2 * math.pi * turn
    along = (turn - 1.0) * rise
    if axis == "y":
        return [radius * math.sin(a), along, -radius * math.cos(a)]
    return [along, radius * math.sin(a), -radius * math.cos(a)]


def shape_button(kind):
    img = tile()
    rng = random.Random(kind)
    frames = []
    view = np.eye(3)
    dist = 7.0
    path = None
    if kind == 1:  # Circle: a ring of pictures seen from a little above
        n = 10
        for i in range(n):
            a = 2 * math.pi * i / n
            out = np.array([math.sin(a), 0, -math.cos(a)])
            right = np.array([math.cos(a), 0, math.sin(a)])
            frames.append(Frame(out * 2.2, right * 0.5, [0, 0.38, 0]))
        view = rot_x(math.radians(-22))
    elif kind == 3:  # Spiral, vertical: a coil of pictures rising, each facing the viewer
        view = rot_x(math.radians(-24))
        turns, per_turn, rise = 2.0, 5, 1.9
        frames = [Frame(helix_point(i / per_turn, 2.0, rise, "y"), [0.44, 0, 0], [0, 0.32, 0])
                  for i in range(int(turns * per_turn) + 1)]
        path = [helix_point(j / 60, 2.0, rise, "y") for j in range(int(turns * 60) + 1)]
        dist = 12.0
    elif kind == 4:  # Randomized flats: pictures scattered at random angles
        for i in range(11):
            x, y = rng.uniform(-2.0, 2.0), rng.uniform(-1.7, 1.7)
            z = rng.uniform(-1.2, 1.2)
            a = rng.uniform(-0.6, 0.6)
            s = rng.uniform(0.45, 0.62)
            rot = rot_z(a)
            frames.append(Frame([x, y, z], rot @ np.array([s, 0, 0]), rot @ np.array([0, s * 0.74, 0])))
    elif kind == 7:  # Spiral, horizontal: the coil lies along x, each picture facing the viewer
        view = rot_y(math.radians(-22)) @ rot_x(math.radians(-10))
        turns, per_turn, rise = 2.0, 5, 2.5
        frames = [Frame(helix_point(i / per_turn, 1.5, rise, "x"), [0.34, 0, 0], [0, 0.46, 0])
                  for i in range(int(turns * per_turn) + 1)]
        path = [helix_point(j / 60, 1.5, rise, "x") for j in range(int(turns * 60) + 1)]
        dist = 12.0
    elif kind == 8:  # Wall: a grid of pictures
        for row in range(3):
            for col in range(4):
                frames.append(Frame([-1.95 + col * 1.3, 1.25 - row * 1.05, 0], [0.55, 0, 0], [0, 0.42, 0]))
        view = rot_y(math.radians(22))
    elif kind == 14:  # Cube rotating: a cube whose faces are grids of pictures
        h = 1.35
        faces = [  # centre direction, right, up
            ([0, 0, -1], [1, 0, 0], [0, 1, 0]),
            ([1, 0, 0], [0, 0, 1], [0, 1, 0]),
            ([0, 1, 0], [1, 0, 0], [0, 0, 1]),
            ([-1, 0, 0], [0, 0, -1], [0, 1, 0]),
            ([0, 0, 1], [-1, 0, 0], [0, 1, 0]),
            ([0, -1, 0], [1, 0, 0], [0, 0, -1]),
        ]
        view = rot_x(math.radians(-24)) @ rot_y(math.radians(38))
        for normal, right, up in faces:
            nrm = np.array(normal, dtype=np.float64)
            if (view @ nrm)[2] > 0.05:  # faces turned away are not drawn
                continue
            for i in (-0.5, 0.5):
                for j in (-0.5, 0.5):
                    c = nrm * h + np.array(right) * i * h + np.array(up) * j * h
                    frames.append(Frame(c, np.array(right) * 0.56, np.array(up) * 0.56))
    elif kind == 17:  # Crossed walls: two walls crossing at right angles
        for wall, yaw in ((0, math.radians(45)), (1, math.radians(-45))):
            rot = rot_y(yaw)
            for row in range(2):
                for col in range(4):
                    x = -1.95 + col * 1.3
                    if wall == 1 and abs(x) < 0.1:
                        continue
                    c = rot @ np.array([x, 0.55 - row * 1.1, 0])
                    frames.append(Frame(c, rot @ np.array([0.56, 0, 0]), [0, 0.44, 0]))
        view = rot_x(math.radians(-18))
    draw_frames(img, frames, view, dist=dist, path=path)
    return finish(img, 128, 128)


def unknown_button():
    img = tile()
    d = ImageDraw.Draw(img)
    f = font(FONT_SANS_BOLD, 84 * SS)
    c = (64 * SS, 62 * SS)
    text_centered(d, (c[0], c[1] + 2 * SS), "?", f, (255, 255, 255, 220))
    text_centered(d, c, "?", f, (78, 84, 96, 255))
    return finish(img, 128, 128)


def selected_shape():
    """50 x 50: the marker of the chosen shape, a green badge with a check mark."""
    n = 50
    img = canvas(n, n)
    c = n * SS / 2
    r = 21 * SS
    box = (c - r, c - r, c + r, c + r)
    mask = shape_mask(img.size, lambda d: d.ellipse(box, fill=255))
    img = shadow(img, mask, (0, SS), 2 * SS, 0.5)
    fill = gradient(img.size[0], img.size[1], (104, 214, 110, 255), (30, 140, 52, 255))
    img = paste_fill(img, fill, mask)
    d = ImageDraw.Draw(img)
    d.ellipse(box, outline=(255, 255, 255, 255), width=3 * SS)
    u = SS
    pts = [(c - 10 * u, c + 1 * u), (c - 3 * u, c + 8 * u), (c + 11 * u, c - 8 * u)]
    d.line(pts, fill=(255, 255, 255, 255), width=5 * u, joint="curve")
    for p in (pts[0], pts[2]):
        d.ellipse((p[0] - 2.5 * u, p[1] - 2.5 * u, p[0] + 2.5 * u, p[1] + 2.5 * u), fill=(255, 255, 255, 255))
    return finish(img, n, n)


def triangle(pointing_left):
    """25 x 25: a white triangle with a grey rim (tinted green or grey by the window)."""
    n = 25
    img = canvas(n, n)
    u = SS
    if pointing_left:
        pts = [(3 * u, 12.5 * u), (21 * u, 3 * u), (21 * u, 22 * u)]
    else:
        pts = [(22 * u, 12.5 * u), (4 * u, 3 * u), (4 * u, 22 * u)]
    mask = shape_mask(img.size, lambda d: d.polygon(pts, fill=255))
    img = shadow(img, mask, (0, u), u, 0.35)
    fill = gradient(img.size[0], img.size[1], (255, 255, 255, 255), (214, 214, 214, 255))
    img = paste_fill(img, fill, mask)
    d = ImageDraw.Draw(img)
    d.line(pts + [pts[0]], fill=(120, 120, 120, 255), width=int(1.5 * u), joint="curve")
    return finish(img, n, n)


def start_button(down):
    """96 x 48: a glossy green "Start" button, up or pressed."""
    w, h = 96, 48
    img = canvas(w, h)
    off = SS if down else 0
    box = (3 * SS, 3 * SS + off, (w - 3) * SS, (h - 5) * SS + off)
    mask = shape_mask(img.size, lambda d: d.rounded_rectangle(box, radius=18 * SS, fill=255))
    if not down:
        img = shadow(img, mask, (0, 2 * SS), 2 * SS, 0.5)
    top, bottom = ((58, 150, 62, 255), (24, 104, 36, 255)) if down else ((112, 212, 96, 255), (30, 136, 46, 255))
    img = paste_fill(img, gradient(img.size[0], img.size[1], top, bottom), mask)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(box, radius=18 * SS, outline=(18, 84, 28, 255), width=2 * SS)
    if not down:
        gl = (box[0] + 6 * SS, box[1] + 3 * SS, box[2] - 6 * SS, box[1] + 18 * SS)
        gmask = shape_mask(img.size, lambda dr: dr.rounded_rectangle(gl, radius=9 * SS, fill=255))
        img = paste_fill(img, Image.new("RGBA", img.size, (255, 255, 255, 90)), gmask)
    d = ImageDraw.Draw(img)
    f = font(FONT_SANS_BOLD, 21 * SS)
    c = ((box[0] + box[2]) / 2, (box[1] + box[3]) / 2)
    text_centered(d, (c[0], c[1] + 1.5 * SS), "Start", f, (10, 60, 20, 160))
    text_centered(d, c, "Start", f, (255, 255, 255, 255))
    return finish(img, w, h)


# --- logo ----------------------------------------------------------------------------------------

PETALS = [(255, 196, 70), (255, 128, 92), (236, 92, 152), (160, 104, 224), (84, 132, 240),
          (60, 190, 230), (72, 204, 150), (170, 214, 80)]


def emblem(img, centre, radius, ring=True):
    """The Lumivane vane: eight tilted pictures turning round a glowing centre."""
    cx, cy = centre
    glow = Image.new("L", img.size, 0)
    gd = ImageDraw.Draw(glow)
    gr = radius * 0.55
    gd.ellipse((cx - gr, cy - gr, cx + gr, cy + gr), fill=255)
    glow = glow.filter(ImageFilter.GaussianBlur(radius * 0.25))
    img = paste_fill(img, Image.new("RGBA", img.size, (255, 244, 200, 200)), glow)
    for i, colour in enumerate(PETALS):
        a = 2 * math.pi * i / len(PETALS) - math.pi / 2
        # A rectangle from near the centre outward, turned like a vane blade.
        dist = radius * 0.58
        px, py = cx + math.cos(a) * dist, cy + math.sin(a) * dist
        hw, hh = radius * 0.3, radius * 0.2
        turn = a + math.radians(28)
        ca, sa = math.cos(turn), math.sin(turn)
        corners = [(-hw, -hh), (hw, -hh), (hw, hh), (-hw, hh)]
        poly = [(px + x * ca - y * sa, py + x * sa + y * ca) for x, y in corners]
        m = shape_mask(img.size, lambda d: d.polygon(poly, fill=255))
        img = shadow(img, m, (0, int(radius * 0.03)), radius * 0.04, 0.35)
        d = ImageDraw.Draw(img)
        d.polygon(poly, fill=(255, 255, 255, 255))
        inner = [(px + (x - px) * 0.78, py + (y - py) * 0.72) for x, y in poly]
        inner = [(px + (x - px) * 0.8, py + (y - py) * 0.8) for x, y in poly]
        light = lerp(colour, (255, 255, 255), 0.35)
        d.polygon(inner, fill=colour + (255,))
        # A highlight on one half of each picture.
        half = [inner[0], inner[1], ((inner[1][0] + inner[2][0]) / 2, (inner[1][1] + inner[2][1]) / 2),
                ((inner[0][0] + inner[3][0]) / 2, (inner[0][1] + inner[3][1]) / 2)]
        d.polygon(half, fill=light + (255,))
    if ring:
        d = ImageDraw.Draw(img)
        r = radius * 0.16
        d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=(255, 252, 236, 255),
                  outline=(255, 210, 120, 255), width=max(1, int(radius * 0.03)))
    return img


def logo():
    """300 x 300, alpha: the emblem over the name, light, for the dark splash background."""
    n = 300
    img = canvas(n, n)
    img = emblem(img, (150 * SS, 118 * SS), 96 * SS)
    f = font(FONT_DISPLAY, 58 * SS)
    d = ImageDraw.Draw(img)
    tmask = shape_mask(img.size, lambda dr: dr.text((150 * SS, 250 * SS), "Lumivane", font=f, fill=255,
                                                    anchor="mm"))
    img = shadow(img, tmask, (0, 3 * SS), 3 * SS, 0.7)
    img = paste_fill(img, gradient(img.size[0], img.size[1], (255, 255, 255, 255), (255, 214, 150, 255)),
                     tmask)
    d = ImageDraw.Draw(img)
    f2 = font(FONT_SANS_BOLD, 15 * SS)
    d.text((150 * SS, 287 * SS), "H  O  M  E", font=f2, fill=(210, 222, 255, 230), anchor="mm")
    return finish(img, n, n)


def logo_line():
    """480 x 96: emblem and name in a line, for the white main window. The window shows only its top
    81 rows (it stands at y 140 of a 221-pixel canvas), so everything sits within those."""
    w, h = 480, 96
    img = canvas(w, h)
    img = emblem(img, (42 * SS, 40 * SS), 36 * SS)
    f = font(FONT_DISPLAY, 50 * SS)
    name_at = (92 * SS, 33 * SS)
    tmask = shape_mask(img.size, lambda d: d.text(name_at, "Lumivane", font=f, fill=255, anchor="lm"))
    img = shadow(img, tmask, (SS, 2 * SS), 2 * SS, 0.3)
    img = paste_fill(img, gradient(img.size[0], img.size[1], (70, 86, 226, 255), (36, 30, 140, 255)),
                     tmask)
    right = f.getbbox("Lumivane", anchor="lm")[2] + name_at[0]
    d = ImageDraw.Draw(img)
    f2 = font(FONT_SANS_BOLD, 17 * SS)
    d.text((right + 10 * SS, 44 * SS), "HOME", font=f2, fill=(236, 116, 60, 255), anchor="ls")
    f3 = font(FONT_SANS, 13 * SS)
    d.text((96 * SS, 69 * SS), "your pictures, in motion", font=f3, fill=(96, 104, 128, 255), anchor="lm")
    return finish(img, w, h)


def splash_background():
    """512 x 512, no alpha: a deep blue evening with soft lights, room for the logo and the button."""
    n = 512
    y, x = np.mgrid[0:n, 0:n].astype(np.float64)
    top = np.array([14, 20, 58], dtype=np.float64)
    mid = np.array([46, 34, 112], dtype=np.float64)
    bottom = np.array([8, 10, 30], dtype=np.float64)
    t = y / (n - 1)
    base = np.where((t < 0.55)[..., None], top + (mid - top) * (t / 0.55)[..., None],
                    mid + (bottom - mid) * ((t - 0.55) / 0.45)[..., None])
    # A warm glow behind where the logo appears.
    r = np.hypot(x - 256, y - 236) / 256
    base += np.array([90, 70, 60])[None, None, :] * np.exp(-(r / 0.55) ** 2)[..., None]
    # Two soft light ribbons sweeping across.
    for amp, phase, yc, colour, width in ((40, 0.0, 380, (60, 120, 200), 26), (30, 1.7, 140, (120, 80, 200), 20)):
        yy = yc + amp * np.sin(x / 90.0 + phase)
        d = np.abs(y - yy)
        base += np.array(colour)[None, None, :] * np.exp(-(d / width) ** 2)[..., None] * 0.45
    img = Image.fromarray(np.clip(base, 0, 255).astype(np.uint8), "RGB").convert("RGBA")
    # Bokeh: blurred circles of light.
    rng = random.Random(2026)
    bokeh = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    bd = ImageDraw.Draw(bokeh)
    for _ in range(46):
        cx, cy = rng.uniform(0, n), rng.uniform(0, n)
        if abs(cx - 256) < 120 and 110 < cy < 380:
            continue  # keep the logo's area calm
        rr = rng.uniform(4, 22)
        colour = rng.choice([(255, 220, 150), (150, 200, 255), (220, 160, 255), (255, 255, 255)])
        bd.ellipse((cx - rr, cy - rr, cx + rr, cy + rr), fill=colour + (int(rng.uniform(25, 70)),))
    bokeh = bokeh.filter(ImageFilter.GaussianBlur(2.2))
    img = Image.alpha_composite(img, bokeh)
    # Tiny stars in the upper part.
    sd = ImageDraw.Draw(img)
    for _ in range(90):
        sx, sy = rng.uniform(0, n), rng.uniform(0, 220)
        a = int(rng.uniform(60, 200))
        sd.point((sx, sy), fill=(255, 255, 255, a))
    f = font(FONT_SANS, 12)
    sd.text((256, 493), "Click or press a key to continue", font=f, fill=(190, 198, 230, 200), anchor="mm")
    return rgb_only(img)


def more_info_button():
    """320 x 50, alpha: a translucent pill reading "More information...", for the dark splash."""
    w, h = 320, 50
    img = canvas(w, h)
    box = (2 * SS, 3 * SS, (w - 2) * SS, (h - 4) * SS)
    mask = shape_mask(img.size, lambda d: d.rounded_rectangle(box, radius=21 * SS, fill=255))
    img = shadow(img, mask, (0, 2 * SS), 2 * SS, 0.45)
    img = paste_fill(img, gradient(img.size[0], img.size[1], (255, 255, 255, 96), (160, 170, 230, 64)), mask)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(box, radius=21 * SS, outline=(255, 255, 255, 200), width=2 * SS)
    f = font(FONT_SANS_BOLD, 19 * SS)
    c = ((box[0] + box[2]) / 2, (box[1] + box[3]) / 2)
    text_centered(d, (c[0], c[1] + 1.5 * SS), "More information...", f, (10, 12, 40, 150))
    text_centered(d, c, "More information...", f, (255, 255, 255, 255))
    return finish(img, w, h)


# --- sound ---------------------------------------------------------------------------------------


def button_sound(path):
    """A short bright chime: 16-bit stereo PCM, 48000 Hz, 0.21 s."""
    rate = 48000
    n = int(rate * 0.21)
    t = np.arange(n) / rate
    attack = np.minimum(1.0, t / 0.002)
    release = np.minimum(1.0, (t[-1] - t) / 0.01)
    env = attack * release * np.exp(-t / 0.055)
    partials = [(1318.5, 1.0), (1975.5, 0.45), (2637.0, 0.22), (3951.1, 0.08)]
    left = sum(a * np.sin(2 * np.pi * f * t) for f, a in partials)
    right = sum(a * np.sin(2 * np.pi * f * 1.003 * t + 0.4) for f, a in partials)
    click = np.exp(-t / 0.0015) * np.sin(2 * np.pi * 5200 * t) * 0.25
    left = (left * env + click) * 0.42
    right = (right * env + click) * 0.42
    frames = np.empty(2 * n, dtype="<i2")
    frames[0::2] = np.clip(left * 32767, -32768, 32767).astype("<i2")
    frames[1::2] = np.clip(right * 32767, -32768, 32767).astype("<i2")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames.tobytes())
    print("wrote", os.path.basename(path), n, "frames")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "assets")
    save(spark(), root, "Data/spark.png")
    save(progress_bar(), root, "Data/ProgressBar.png")
    save(progress_back(), root, "Data/ProgressBarBack.png")
    save(progress_label(), root, "Data/ProgressBarLabel.png")
    save(ffrw(), root, "Bin/FFRW.png")
    save(exit_button(), root, "Bin/Exit.png")
    save(bar_box(), root, "Bin/BarBox.png")
    for kind in (1, 3, 4, 7, 8, 14, 17):
        save(shape_button(kind), root, "Bin/ShapeButtons/%d.png" % kind)
    save(unknown_button(), root, "Bin/ShapeButtons/Unknown.png")
    save(selected_shape(), root, "Bin/ShapeButtons/SelectedShape.png")
    save(triangle(True), root, "Bin/TriangleMinus.png")
    save(triangle(False), root, "Bin/TrianglePlus.png")
    save(start_button(False), root, "Bin/StartButton.png")
    save(start_button(True), root, "Bin/StartButtonDown.png")
    save(logo_line(), root, "Bin/LumivaneLogoLine.png")
    save(splash_background(), root, "Bin/Home-Splash-Background.png")
    save(more_info_button(), root, "Bin/Home-More-Info-Button.png")
    save(logo(), root, "Bin/Lumivane-Logo.png")
    button_sound(os.path.join(root, "Bin/button20.wav"))


if __name__ == "__main__":
    main()
