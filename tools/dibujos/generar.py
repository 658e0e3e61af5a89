#!/usr/bin/env python3
"""Draws every picture the page carries and writes it under page/assets/img/.

    /usr/bin/python3 tools/dibujos/generar.py [--solo producto-3,logo]

Everything is drawn here with Pillow from plain shapes and text: the round shop
logo, the two side strips of the sign-in screen, one photo per start-up product
that has one, and the three brand pictures. The output is committed, so the
page build never needs Pillow or the fonts. The drawing is deterministic (fixed
random seed), so running it again gives the same files.

Product photos are drawn at twice their size and scaled down for smooth edges.
"""
import math
import os
import random
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

RAIZ = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
SALIDA = os.path.join(RAIZ, 'page', 'assets', 'img')

ANCHO, ALTO = 260, 200          # product photo size
K = 2                           # supersampling factor
W, H = ANCHO * K, ALTO * K
CALIDAD = 88

# ---------------------------------------------------------------- fonts

def _primera(*rutas):
    for r in rutas:
        if os.path.exists(r):
            return r
    raise SystemExit('falta una fuente: ' + rutas[-1])

_DJ = '/usr/share/fonts/truetype/dejavu/'
_URW = '/usr/share/fonts/opentype/urw-base35/'
F_NEGRITA = _primera(_URW + 'NimbusSans-Bold.otf', _DJ + 'DejaVuSans-Bold.ttf')
F_ESTRECHA = _primera(_URW + 'NimbusSansNarrow-Bold.otf', _DJ + 'DejaVuSansCondensed-Bold.ttf')
F_NORMAL = _primera(_URW + 'NimbusSans-Regular.otf', _DJ + 'DejaVuSans.ttf')
F_CURSIVA = _primera(_URW + 'Z003-MediumItalic.otf', _DJ + 'DejaVuSerif-BoldItalic.ttf')
F_SERIF = _primera(_URW + 'P052-Bold.otf', _DJ + 'DejaVuSerif-Bold.ttf')
F_SERIF_IT = _primera(_URW + 'P052-BoldItalic.otf', _DJ + 'DejaVuSerif-BoldItalic.ttf')
F_REDONDA = _primera(_URW + 'URWGothic-Demi.otf', _DJ + 'DejaVuSans-Bold.ttf')

_cache = {}


def fuente(ruta, px):
    clave = (ruta, int(px))
    if clave not in _cache:
        _cache[clave] = ImageFont.truetype(ruta, max(6, int(px)))
    return _cache[clave]


def texto(d, cx, cy, t, ruta=F_NEGRITA, px=40, color='#fff', ancho_max=None, borde=0,
          color_borde='#000', angulo=0, img=None):
    """Centred text at (cx, cy), shrunk until it fits ancho_max."""
    px = int(px)
    while True:
        f = fuente(ruta, px)
        x0, y0, x1, y1 = d.textbbox((0, 0), t, font=f, stroke_width=borde)
        if ancho_max is None or x1 - x0 <= ancho_max or px <= 8:
            break
        px -= 2
    if angulo and img is not None:
        capa = Image.new('RGBA', (x1 - x0 + 8, y1 - y0 + 8), (0, 0, 0, 0))
        ImageDraw.Draw(capa).text((4 - x0, 4 - y0), t, font=f, fill=color,
                                  stroke_width=borde, stroke_fill=color_borde)
        capa = capa.rotate(angulo, expand=True, resample=Image.BICUBIC)
        img.alpha_composite(capa, (int(cx - capa.width / 2), int(cy - capa.height / 2)))
        return
    d.text((cx - (x0 + x1) / 2, cy - (y0 + y1) / 2), t, font=f, fill=color,
           stroke_width=borde, stroke_fill=color_borde)


# ---------------------------------------------------------------- colour helpers

def rgb(c):
    if isinstance(c, tuple):
        return c[:3]
    c = c.lstrip('#')
    return tuple(int(c[i:i + 2], 16) for i in (0, 2, 4))


def mezcla(a, b, t):
    a, b = rgb(a), rgb(b)
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def oscuro(c, t=0.3):
    return mezcla(c, (0, 0, 0), t)


def claro(c, t=0.3):
    return mezcla(c, (255, 255, 255), t)


def con_alfa(c, a):
    return rgb(c) + (a,)


# ---------------------------------------------------------------- canvas

def lienzo(fondo):
    """A soft vertical gradient in the product's colour with a counter top."""
    img = Image.new('RGBA', (W, H))
    d = ImageDraw.Draw(img)
    arriba, abajo = claro(fondo, 0.82), claro(fondo, 0.55)
    for y in range(H):
        d.line([(0, y), (W, y)], fill=mezcla(arriba, abajo, y / H))
    d.rectangle([0, H * 0.8, W, H], fill=claro(fondo, 0.7))
    d.line([(0, H * 0.8), (W, H * 0.8)], fill=claro(fondo, 0.45), width=3)
    return img, d


def sombra(img, caja, fuerza=90):
    capa = Image.new('RGBA', img.size, (0, 0, 0, 0))
    ImageDraw.Draw(capa).ellipse(caja, fill=(0, 0, 0, fuerza))
    img.alpha_composite(capa.filter(ImageFilter.GaussianBlur(10)))


def brillo(img, forma, caja, alfa=70, radio=0):
    """A translucent white highlight (rectangle or ellipse)."""
    capa = Image.new('RGBA', img.size, (0, 0, 0, 0))
    dc = ImageDraw.Draw(capa)
    if forma == 'elipse':
        dc.ellipse(caja, fill=(255, 255, 255, alfa))
    else:
        dc.rounded_rectangle(caja, radius=radio, fill=(255, 255, 255, alfa))
    img.alpha_composite(capa.filter(ImageFilter.GaussianBlur(4)))


def guardar(img, nombre, calidad=CALIDAD, tam=(ANCHO, ALTO)):
    final = img.convert('RGB').resize(tam, Image.LANCZOS)
    ruta = os.path.join(SALIDA, nombre)
    final.save(ruta, 'JPEG', quality=calidad, optimize=True, progressive=True)
    return ruta


# ---------------------------------------------------------------- package shapes
# All take coordinates on the supersampled canvas.

def botella(img, d, cx, base, ancho, alto, vidrio, tapa, cuello=0.36, hombro=0.16, tapa_alto=None,
            etiqueta=None, liquido=None, cuadrada=False):
    """Glass or plastic bottle. etiqueta: (colour, top fraction, bottom fraction, draw fn)."""
    arriba = base - alto
    cuerpo_top = arriba + alto * (cuello + hombro)
    r = ancho / 2
    sombra(img, (cx - r * 1.2, base - 16, cx + r * 1.2, base + 14))
    radio = 10 if cuadrada else int(r * 0.35)
    d.rounded_rectangle([cx - r, cuerpo_top, cx + r, base], radius=radio, fill=vidrio)
    cw = ancho * 0.17 if not cuadrada else ancho * 0.2
    cuello_bot = arriba + alto * cuello
    # shoulders
    d.polygon([(cx - r, cuerpo_top + 2), (cx - cw, cuello_bot), (cx + cw, cuello_bot), (cx + r, cuerpo_top + 2)],
              fill=vidrio)
    if not cuadrada:
        d.chord([cx - r, cuerpo_top - alto * hombro, cx + r, cuerpo_top + alto * hombro * 0.6], 180, 360,
                fill=vidrio)
    d.rectangle([cx - cw, arriba + 6, cx + cw, cuello_bot + 4], fill=vidrio)
    th = tapa_alto or alto * 0.07
    d.rounded_rectangle([cx - cw - 4, arriba - 2, cx + cw + 4, arriba + th], radius=4, fill=tapa)
    if liquido:
        d.rounded_rectangle([cx - r + 8, cuerpo_top + 10, cx + r - 8, base - 8], radius=max(2, radio - 6),
                            fill=liquido)
    if etiqueta:
        color, f0, f1, dibujar = etiqueta
        y0 = cuerpo_top + (base - cuerpo_top) * f0
        y1 = cuerpo_top + (base - cuerpo_top) * f1
        d.rectangle([cx - r, y0, cx + r, y1], fill=color)
        if dibujar:
            dibujar(cx, (y0 + y1) / 2, ancho, y1 - y0)
    brillo(img, 'rect', (cx - r * 0.7, cuerpo_top + 10, cx - r * 0.45, base - 14), 80, 6)
    brillo(img, 'rect', (cx - cw * 0.6, arriba + th + 4, cx - cw * 0.15, cuello_bot), 60, 3)


def lata(img, d, cx, base, ancho, alto, color, dibujar=None, metal='#c9ccd1'):
    r = ancho / 2
    e = ancho * 0.16
    sombra(img, (cx - r * 1.15, base - 12, cx + r * 1.15, base + 12))
    d.ellipse([cx - r, base - e, cx + r, base + e * 0.2], fill=oscuro(metal, 0.25))
    d.rectangle([cx - r, base - alto + e / 2, cx + r, base - e / 2], fill=color)
    d.ellipse([cx - r, base - alto, cx + r, base - alto + e], fill=metal)
    d.ellipse([cx - r + 8, base - alto + 4, cx + r - 8, base - alto + e - 4], fill=claro(metal, 0.35))
    d.rounded_rectangle([cx - 14, base - alto + e * 0.3, cx + 14, base - alto + e * 0.6], radius=4,
                        fill=oscuro(metal, 0.2))
    if dibujar:
        dibujar(cx, base - alto / 2, ancho, alto)
    brillo(img, 'rect', (cx - r * 0.75, base - alto + e, cx - r * 0.5, base - e), 90, 6)


def caja3d(img, d, x, y, ancho, alto, prof, frente, lado=None, techo=None, dibujar=None):
    """A box seen slightly from the right and above; dibujar draws on the front."""
    lado = lado or oscuro(frente, 0.3)
    techo = techo or claro(frente, 0.2)
    sombra(img, (x - 10, y + alto - 20, x + ancho + prof + 20, y + alto + 16))
    d.polygon([(x, y), (x + prof, y - prof * 0.6), (x + ancho + prof, y - prof * 0.6), (x + ancho, y)], fill=techo)
    d.polygon([(x + ancho, y), (x + ancho + prof, y - prof * 0.6), (x + ancho + prof, y + alto - prof * 0.6),
               (x + ancho, y + alto)], fill=lado)
    d.rectangle([x, y, x + ancho, y + alto], fill=frente)
    if dibujar:
        dibujar(x, y, ancho, alto)


def bolsa(img, d, x, y, ancho, alto, color, dibujar=None, sello='#ddd', dientes=True):
    """A pillow bag with crimped seals at top and bottom."""
    sombra(img, (x - 10, y + alto - 18, x + ancho + 10, y + alto + 14))
    s = alto * 0.07
    pts = [(x + 6, y + s)]
    for i in range(11):
        pts.append((x + 6 + (ancho - 12) * i / 10, y + s))
    pts += [(x + ancho - 6, y + s), (x + ancho + 4, y + alto * 0.5), (x + ancho - 6, y + alto - s),
            (x + 6, y + alto - s), (x - 4, y + alto * 0.5)]
    d.polygon(pts, fill=color)
    for yy in (y, y + alto - s):
        d.rectangle([x + 6, yy, x + ancho - 6, yy + s], fill=sello)
        if dientes:
            for i in range(0, int(ancho - 12), 10):
                d.line([(x + 6 + i, yy + 2), (x + 6 + i, yy + s - 2)], fill=oscuro(sello, 0.15), width=2)
    if dibujar:
        dibujar(x, y + s, ancho, alto - 2 * s)
    brillo(img, 'rect', (x + 10, y + s + 10, x + 30, y + alto - s - 10), 70, 8)


def bandeja(img, d, x, y, ancho, alto, contenido, etiqueta, color_et='#c62828'):
    """A white foam tray under cling film with a price sticker naming the product."""
    sombra(img, (x - 6, y + alto - 14, x + ancho + 6, y + alto + 16))
    d.rounded_rectangle([x, y, x + ancho, y + alto], radius=22, fill='#f3f3f0')
    d.rounded_rectangle([x + 16, y + 14, x + ancho - 16, y + alto - 14], radius=16, fill='#e4e4df')
    contenido(x + 16, y + 14, ancho - 32, alto - 28)
    # cling film sheen
    capa = Image.new('RGBA', img.size, (0, 0, 0, 0))
    dc = ImageDraw.Draw(capa)
    dc.polygon([(x + 30, y + 10), (x + 90, y + 10), (x + 40, y + alto - 10), (x - 10 + 30, y + alto - 10)],
               fill=(255, 255, 255, 60))
    dc.polygon([(x + ancho - 120, y + 10), (x + ancho - 95, y + 10), (x + ancho - 160, y + alto - 10),
                (x + ancho - 185, y + alto - 10)], fill=(255, 255, 255, 45))
    img.alpha_composite(capa.filter(ImageFilter.GaussianBlur(3)))
    sticker(img, d, x + ancho - 10, y + alto - 8, etiqueta, color_et)


def sticker(img, d, derecha, abajo, t, color, px=44):
    f = fuente(F_NEGRITA, px)
    x0, y0, x1, y1 = d.textbbox((0, 0), t, font=f)
    an, al = x1 - x0 + 36, y1 - y0 + 26
    caja = [derecha - an, abajo - al, derecha, abajo]
    sombra(img, (caja[0] + 4, caja[1] + 8, caja[2] + 6, caja[3] + 8), 70)
    d.rounded_rectangle(caja, radius=14, fill='#fffdf5', outline=color, width=5)
    d.text((caja[0] + 18 - x0, caja[1] + 13 - y0), t, font=f, fill=color)


def frasco(img, d, cx, base, ancho, alto, cuerpo, tapa, dibujar=None, tapa_alto=0.2):
    r = ancho / 2
    sombra(img, (cx - r * 1.1, base - 14, cx + r * 1.1, base + 12))
    th = alto * tapa_alto
    d.rounded_rectangle([cx - r, base - alto + th - 6, cx + r, base], radius=int(r * 0.25), fill=cuerpo)
    d.rounded_rectangle([cx - r * 0.92, base - alto, cx + r * 0.92, base - alto + th], radius=10, fill=tapa)
    for i in range(1, 8):
        xx = cx - r * 0.92 + i * (r * 1.84) / 8
        d.line([(xx, base - alto + 6), (xx, base - alto + th - 6)], fill=oscuro(tapa, 0.2), width=3)
    if dibujar:
        dibujar(cx, base - (alto - th) / 2, ancho, alto - th)
    brillo(img, 'rect', (cx - r * 0.8, base - alto + th + 10, cx - r * 0.6, base - 12), 80, 6)


def envase_carton(img, d, cx, base, ancho, alto, color, dibujar=None, tapa='#f5f5f5'):
    """Gable-top juice carton."""
    r = ancho / 2
    techo = alto * 0.2
    sombra(img, (cx - r * 1.2, base - 14, cx + r * 1.4, base + 12))
    prof = ancho * 0.28
    d.polygon([(cx + r, base - alto + techo), (cx + r + prof, base - alto + techo - prof * 0.4),
               (cx + r + prof, base - prof * 0.4), (cx + r, base)], fill=oscuro(color, 0.3))
    d.rectangle([cx - r, base - alto + techo, cx + r, base], fill=color)
    d.polygon([(cx - r, base - alto + techo), (cx, base - alto + 6), (cx + r, base - alto + techo)],
              fill=claro(color, 0.25))
    d.polygon([(cx + r, base - alto + techo), (cx, base - alto + 6), (cx + prof * 0.8, base - alto - prof * 0.3),
               (cx + r + prof, base - alto + techo - prof * 0.4)], fill=oscuro(color, 0.15))
    d.rectangle([cx - 8, base - alto - 14, cx + prof * 0.8 + 4, base - alto + 8], fill=claro(color, 0.4))
    d.ellipse([cx + 18, base - alto + techo - 52, cx + 58, base - alto + techo - 22], fill=tapa)
    if dibujar:
        dibujar(cx, base - (alto - techo) / 2, ancho, alto - techo)


def elipse_rot(d, cx, cy, rx, ry, grados, fill, outline=None, width=0):
    a = math.radians(grados)
    pts = []
    for i in range(48):
        t = 2 * math.pi * i / 48
        x, y = rx * math.cos(t), ry * math.sin(t)
        pts.append((cx + x * math.cos(a) - y * math.sin(a), cy + x * math.sin(a) + y * math.cos(a)))
    d.polygon(pts, fill=fill, outline=outline, width=width)


def huevo(d, cx, cy, rx, color='#f1dcc0'):
    ry = rx * 1.28
    d.ellipse([cx - rx, cy - ry, cx + rx, cy + ry], fill=color, outline=oscuro(color, 0.18), width=2)
    d.ellipse([cx - rx * 0.55, cy - ry * 0.7, cx - rx * 0.1, cy - ry * 0.2], fill=claro(color, 0.45))


def carton_huevos(img, d, x, y, ancho, alto, filas, cols, etiqueta):
    sombra(img, (x - 8, y + alto - 12, x + ancho + 8, y + alto + 16))
    d.rounded_rectangle([x, y, x + ancho, y + alto], radius=14, fill='#b9ab94')
    pw, ph = ancho / cols, alto / filas
    for f in range(filas):
        for c in range(cols):
            cx, cy = x + pw * (c + 0.5), y + ph * (f + 0.5)
            d.ellipse([cx - pw * 0.46, cy - ph * 0.46, cx + pw * 0.46, cy + ph * 0.46], fill='#9d8f78')
    for f in range(filas):
        for c in range(cols):
            cx, cy = x + pw * (c + 0.5), y + ph * (f + 0.5)
            rx = min(pw, ph / 1.28) * 0.38
            huevo(d, cx, cy - 2, rx, '#f0d8b4' if (f + c) % 3 else '#ead0a8')
    sticker(img, d, x + ancho + 20, y + alto + 16, etiqueta, '#8d5a00', px=40)


# ---------------------------------------------------------------- label helpers

def banda(d, x0, y0, x1, y1, color):
    d.rectangle([x0, y0, x1, y1], fill=color)


def estrella(d, cx, cy, r, color, puntas=5):
    pts = []
    for i in range(puntas * 2):
        a = -math.pi / 2 + i * math.pi / puntas
        rr = r if i % 2 == 0 else r * 0.45
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    d.polygon(pts, fill=color)


def oso(d, cx, cy, s, color='#ffffff'):
    """A small stylised polar bear walking to the left."""
    d.ellipse([cx - s, cy - s * 0.45, cx + s, cy + s * 0.45], fill=color)
    d.ellipse([cx - s * 1.45, cy - s * 0.55, cx - s * 0.65, cy + s * 0.05], fill=color)
    d.ellipse([cx - s * 1.62, cy - s * 0.32, cx - s * 1.2, cy + s * 0.02], fill=color)
    d.ellipse([cx - s * 1.05, cy - s * 0.7, cx - s * 0.8, cy - s * 0.42], fill=color)
    for dx in (-0.75, -0.35, 0.4, 0.75):
        d.rounded_rectangle([cx + s * dx - s * 0.14, cy, cx + s * dx + s * 0.14, cy + s * 0.8], radius=4,
                            fill=color)


def espaguetis(d, x0, y0, x1, y1, color='#e8c25a'):
    rnd = random.Random(4)
    for i in range(int((x1 - x0) / 5)):
        xx = x0 + i * 5 + rnd.uniform(-2, 2)
        d.line([(xx, y0), (xx + rnd.uniform(-4, 4), y1)], fill=mezcla(color, '#c99a2e', rnd.random() * 0.6),
               width=3)


# ---------------------------------------------------------------- the products
# Each function draws one product on a fresh canvas and returns the image.

PRODUCTOS = {}


def producto(pid):
    def reg(fn):
        PRODUCTOS[pid] = fn
        return fn
    return reg


@producto(1)
def cerveza_polar():
    img, d = lienzo('#d9b25a')

    def et(cx, cy, an, al):
        d.ellipse([cx - an * 0.48, cy - al * 0.5, cx + an * 0.48, cy + al * 0.5], fill='#f7f3e8',
                  outline='#1b4f9c', width=5)
        texto(d, cx, cy - al * 0.12, 'Polar', F_SERIF_IT, 46, '#1b4f9c', an * 0.85)
        texto(d, cx, cy + al * 0.24, 'PILSEN', F_NEGRITA, 20, '#c62828', an * 0.7)
    for cx in (170, 290):
        botella(img, d, cx, 360, 108, 300, '#5a3410', '#e3c75a', cuello=0.32, hombro=0.14)
        d.ellipse([cx - 52, 250, cx + 52, 330], fill='#f7f3e8', outline='#1b4f9c', width=5)
        et(cx, 290, 104, 80)
    texto(d, 420, 150, 'Cerveza', F_NEGRITA, 40, '#5a3410')
    texto(d, 420, 200, 'Polar', F_SERIF_IT, 64, '#1b4f9c')
    oso(d, 440, 262, 34, '#ffffff')
    return img


@producto(2)
def caja_polar_light():
    img, d = lienzo('#5aa9e6')

    def frente(x, y, an, al):
        d.rectangle([x, y + al * 0.62, x + an, y + al], fill='#0d47a1')
        texto(d, x + an / 2, y + al * 0.22, 'Polar', F_SERIF_IT, 90, '#ffffff', an * 0.8, 3, '#0d47a1')
        texto(d, x + an / 2, y + al * 0.47, 'LIGHT', F_NEGRITA, 48, '#ffd54f', an * 0.6)
        texto(d, x + an / 2, y + al * 0.81, '36 latas', F_NEGRITA, 34, '#ffffff')
        oso(d, x + an - 52, y + al * 0.81, 20, '#ffffff')
    caja3d(img, d, 40, 110, 330, 240, 90, '#42a5f5', dibujar=frente)
    # cans peeking out of the open top
    for i, cx in enumerate((90, 150, 210, 270, 330)):
        d.ellipse([cx + 20, 62, cx + 70, 92], fill='#cfd8dc', outline='#90a4ae', width=2)
    lata(img, d, 450, 370, 80, 150, '#1e88e5',
         lambda cx, cy, an, al: texto(d, cx, cy, 'Light', F_SERIF_IT, 30, '#fff', an * 0.9))
    return img


@producto(3)
def harina_pan():
    img, d = lienzo('#f7d23e')

    def frente(x, y, an, al):
        d.rectangle([x, y, x + an, y + al * 0.16], fill='#1565c0')
        texto(d, x + an / 2, y + al * 0.08, 'HARINA DE MAÍZ', F_NEGRITA, 26, '#fff', an * 0.9)
        d.ellipse([x + an * 0.12, y + al * 0.2, x + an * 0.88, y + al * 0.56], fill='#ffffff',
                  outline='#c62828', width=6)
        texto(d, x + an / 2, y + al * 0.38, 'P.A.N.', F_NEGRITA, 84, '#c62828', an * 0.68)
        texto(d, x + an / 2, y + al * 0.64, 'Precocida', F_SERIF_IT, 32, '#1565c0', an * 0.8)
        d.rectangle([x, y + al * 0.74, x + an, y + al * 0.86], fill='#c62828')
        texto(d, x + an / 2, y + al * 0.8, 'BLANCA', F_NEGRITA, 26, '#fff')
        texto(d, x + an / 2, y + al * 0.93, '1 kg', F_NEGRITA, 30, '#1565c0')
        # maize cob
    caja3d(img, d, 130, 40, 230, 320, 60, '#ffd600', dibujar=frente)
    return img


def _espagueti(marca, fondo, color_marca, color_banda, ruta_marca, extra):
    img, d = lienzo(fondo)

    def frente(x, y, an, al):
        espaguetis(d, x + 12, y + 6, x + an - 12, y + al - 6)
        d.rounded_rectangle([x + 8, y + al * 0.22, x + an - 8, y + al * 0.78], radius=18, fill=color_banda)
        texto(d, x + an / 2, y + al * 0.42, marca, ruta_marca, 72, color_marca, an * 0.8, 3, '#ffffff')
        d.rounded_rectangle([x + an * 0.3, y + al * 0.8, x + an * 0.7, y + al * 0.98], radius=10, fill='#ffffff')
        texto(d, x + an / 2, y + al * 0.89, extra, F_NEGRITA, 26, color_banda, an * 0.38)
    bolsa(img, d, 50, 150, 420, 190, '#f4e3a4', dibujar=frente, sello=claro(color_banda, 0.4))
    texto(d, 260, 90, 'ESPAGUETI', F_NEGRITA, 54, oscuro(color_banda, 0.2), 440)
    return img


@producto(4)
def espagueti_capri():
    return _espagueti('Capri', '#6fa8dc', '#0d47a1', '#1e63b5', F_SERIF_IT, 'Paquete 1 kg')


@producto(5)
def espagueti_primor():
    return _espagueti('Primor', '#e57373', '#c62828', '#b71c1c', F_REDONDA, 'Medio kilo')


@producto(6)
def maizoritos():
    img, d = lienzo('#ff9f1c')

    def frente(x, y, an, al):
        d.rectangle([x, y, x + an, y + al * 0.12], fill='#c62828')
        texto(d, x + an / 2, y + al * 0.06, 'Maizoritos', F_NEGRITA, 28, '#fff', an * 0.9)
        texto(d, x + an / 2, y + al * 0.24, 'Cronch', F_REDONDA, 64, '#fff', an * 0.9, 3, '#b71c1c')
        texto(d, x + an / 2, y + al * 0.38, 'Flakes', F_REDONDA, 56, '#ffeb3b', an * 0.9, 3, '#b71c1c')
        # bowl of flakes
        bx, by = x + an / 2, y + al * 0.7
        rnd = random.Random(6)
        for _ in range(26):
            fx, fy = bx + rnd.uniform(-80, 80), by + rnd.uniform(-36, -4)
            d.ellipse([fx - 16, fy - 9, fx + 16, fy + 9], fill=rnd.choice(['#f4b942', '#e59b25', '#f7cf6b']))
        d.chord([bx - 100, by - 70, bx + 100, by + 60], 0, 180, fill='#ffffff')
        d.line([(bx - 100, by - 5), (bx + 100, by - 5)], fill='#1565c0', width=4)
        texto(d, x + an / 2, y + al * 0.93, '300 g', F_NEGRITA, 26, '#fff')
    caja3d(img, d, 140, 30, 230, 330, 50, '#f57c00', dibujar=frente)
    return img


@producto(7)
def salsa_heinz():
    img, d = lienzo('#e53935')

    def et(cx, cy, an, al):
        pts = [(cx - an * 0.4, cy - al * 0.45), (cx + an * 0.4, cy - al * 0.45), (cx + an * 0.32, cy + al * 0.45),
               (cx - an * 0.32, cy + al * 0.45)]
        d.polygon(pts, fill='#f6f1e2', outline='#2e7d32')
        texto(d, cx, cy - al * 0.12, 'HEINZ', F_SERIF, 44, '#1b1b1b', an * 0.7)
        texto(d, cx, cy + al * 0.2, 'Tomato Ketchup', F_NEGRITA, 18, '#c62828', an * 0.66)
    botella(img, d, 200, 370, 150, 320, '#b71c1c', '#f5f5f5', cuello=0.2, hombro=0.14, tapa_alto=34,
            etiqueta=('#b71c1c', 0.12, 0.62, et))
    texto(d, 400, 150, 'Salsa de', F_NEGRITA, 38, '#8e1b1b')
    texto(d, 400, 196, 'tomate', F_NEGRITA, 46, '#8e1b1b')
    texto(d, 400, 250, 'Heinz', F_SERIF, 50, '#1b1b1b')
    return img


@producto(8)
def mayonesa_mavesa():
    img, d = lienzo('#4f83cc')

    def et(cx, cy, an, al):
        d.rectangle([cx - an / 2, cy - al * 0.45, cx + an / 2, cy + al * 0.45], fill='#ffffff')
        d.rectangle([cx - an / 2, cy - al * 0.45, cx + an / 2, cy - al * 0.15], fill='#1565c0')
        texto(d, cx, cy - al * 0.3, 'MAVESA', F_NEGRITA, 36, '#ffeb3b', an * 0.8)
        texto(d, cx, cy + 4, 'Mayonesa', F_SERIF_IT, 42, '#1565c0', an * 0.85)
        d.ellipse([cx - 30, cy + al * 0.16, cx + 30, cy + al * 0.4], fill='#ffd600')
    frasco(img, d, 200, 370, 210, 300, '#fbf6df', '#1565c0', et)
    texto(d, 410, 190, 'Mayonesa', F_NEGRITA, 40, '#0d3c82', 180)
    texto(d, 410, 240, 'Mavesa', F_SERIF_IT, 48, '#0d3c82', 180)
    return img


@producto(9)
def picante_iberia():
    img, d = lienzo('#ef6c00')

    def et(cx, cy, an, al):
        d.rectangle([cx - an / 2, cy - al / 2, cx + an / 2, cy + al / 2], fill='#fff8e1')
        texto(d, cx, cy - al * 0.28, 'IBERIA', F_NEGRITA, 26, '#2e7d32', an * 0.9)
        texto(d, cx, cy + al * 0.02, 'Piri', F_REDONDA, 34, '#c62828', an * 0.9)
        texto(d, cx, cy + al * 0.3, 'Piri', F_REDONDA, 34, '#c62828', an * 0.9)
    botella(img, d, 180, 370, 100, 320, '#c62828', '#2e7d32', cuello=0.3, hombro=0.1, tapa_alto=50,
            etiqueta=('#c62828', 0.15, 0.8, et))
    # chili peppers
    for i, (x, y, a) in enumerate(((330, 250, 10), (390, 290, -15))):
        d.chord([x - 70, y - 26, x + 70, y + 26], 0, 360, fill='#d32f2f')
        d.polygon([(x + 60, y - 10), (x + 96, y + 4), (x + 60, y + 14)], fill='#d32f2f')
        d.rectangle([x - 84, y - 8, x - 66, y + 8], fill='#2e7d32')
    texto(d, 380, 120, 'Picante', F_NEGRITA, 50, '#7a1f0a')
    texto(d, 380, 170, 'Piri Piri', F_REDONDA, 40, '#c62828')
    return img


@producto(10)
def mostaza_mccormick():
    img, d = lienzo('#fbc02d')

    def et(cx, cy, an, al):
        d.rectangle([cx - an / 2, cy - al / 2, cx + an / 2, cy + al / 2], fill='#ffffff')
        d.rectangle([cx - an / 2, cy - al / 2, cx + an / 2, cy - al * 0.12], fill='#c62828')
        texto(d, cx, cy - al * 0.31, 'McCormick', F_SERIF_IT, 34, '#ffffff', an * 0.9)
        texto(d, cx, cy + al * 0.1, 'MOSTAZA', F_NEGRITA, 30, '#c62828', an * 0.88)
        texto(d, cx, cy + al * 0.32, 'Preparada', F_NEGRITA, 22, '#5d4037', an * 0.8)
    botella(img, d, 200, 370, 150, 320, '#f9c80e', '#c62828', cuello=0.18, hombro=0.1, tapa_alto=44,
            etiqueta=('#f9c80e', 0.15, 0.7, et))
    d.polygon([(190, 36), (210, 36), (204, 14), (196, 14)], fill='#c62828')
    texto(d, 400, 180, 'Mostaza', F_NEGRITA, 48, '#6d4c00')
    texto(d, 400, 234, 'McCormick', F_SERIF_IT, 40, '#c62828', 200)
    return img


@producto(11)
def aceite():
    img, d = lienzo('#c0ca33')

    def et(cx, cy, an, al):
        d.rectangle([cx - an / 2, cy - al / 2, cx + an / 2, cy + al / 2], fill='#2e7d32')
        texto(d, cx, cy - al * 0.18, 'ACEITE', F_NEGRITA, 40, '#ffeb3b', an * 0.88)
        texto(d, cx, cy + al * 0.2, '1 litro', F_NEGRITA, 28, '#ffffff', an * 0.8)
    botella(img, d, 200, 370, 150, 330, (240, 200, 60), '#e65100', cuello=0.2, hombro=0.18, tapa_alto=32,
            liquido=(236, 180, 30), etiqueta=('#2e7d32', 0.3, 0.72, et))
    texto(d, 400, 170, 'Aceite', F_NEGRITA, 56, '#33691e')
    texto(d, 400, 224, 'vegetal', F_NEGRITA, 34, '#558b2f')
    # drop
    d.ellipse([370, 260, 430, 320], fill='#f2b705')
    d.polygon([(372, 282), (400, 236), (428, 282)], fill='#f2b705')
    return img


def _harina_trigo(marca, fondo, color, acento, ruta):
    img, d = lienzo(fondo)

    def frente(x, y, an, al):
        d.rectangle([x, y, x + an, y + al], fill='#fbfaf4')
        d.rectangle([x, y, x + an, y + al * 0.14], fill=color)
        texto(d, x + an / 2, y + al * 0.07, 'HARINA DE TRIGO', F_NEGRITA, 24, '#fff', an * 0.9)
        texto(d, x + an / 2, y + al * 0.32, marca, ruta, 64, color, an * 0.9)
        # wheat ears
        for k, dx in enumerate((-40, 0, 40)):
            bx, by = x + an / 2 + dx, y + al * 0.66
            d.line([(bx, by + 60), (bx, by - 50)], fill='#c8a23c', width=4)
            for j in range(5):
                yy = by - 40 + j * 16
                d.ellipse([bx - 16, yy - 7, bx - 2, yy + 7], fill='#e0b84a')
                d.ellipse([bx + 2, yy - 7, bx + 16, yy + 7], fill='#e0b84a')
        d.rectangle([x, y + al * 0.86, x + an, y + al], fill=acento)
        texto(d, x + an / 2, y + al * 0.93, '1 kg', F_NEGRITA, 28, '#fff')
    caja3d(img, d, 140, 40, 230, 320, 55, '#fbfaf4', lado='#d8d5c8', techo='#ffffff', dibujar=frente)
    return img


@producto(12)
def harina_robin_hood():
    return _harina_trigo('Robin Hood', '#e57373', '#c62828', '#2e7d32', F_SERIF)


@producto(13)
def harina_dona_maria():
    return _harina_trigo('Doña María', '#64b5f6', '#1565c0', '#c62828', F_SERIF_IT)


@producto(19)
def avena_quaker():
    img, d = lienzo('#5c8fd6')
    cx, base, r, al = 230, 370, 110, 300
    sombra(img, (cx - r * 1.1, base - 14, cx + r * 1.1, base + 12))
    d.rectangle([cx - r, base - al, cx + r, base], fill='#1e4fa3')
    d.ellipse([cx - r, base - 20, cx + r, base + 20], fill='#1e4fa3')
    d.rectangle([cx - r, base - al * 0.62, cx + r, base - al * 0.2], fill='#f6f1e6')
    d.ellipse([cx - r, base - al - 22, cx + r, base - al + 22], fill='#c62828')
    texto(d, cx, base - al + 60, 'Quaker', F_SERIF, 62, '#ffffff', r * 1.8)
    texto(d, cx, base - al * 0.52, 'AVENA', F_NEGRITA, 50, '#c62828', r * 1.7)
    texto(d, cx, base - al * 0.32, 'en hojuelas', F_SERIF_IT, 30, '#1e4fa3', r * 1.7)
    rnd = random.Random(19)
    for _ in range(18):
        ox, oy = cx + rnd.uniform(-70, 70), base - al * 0.1 + rnd.uniform(-14, 14)
        d.ellipse([ox - 10, oy - 6, ox + 10, oy + 6], fill='#e8d7a8')
    brillo(img, 'rect', (cx - r * 0.8, base - al + 26, cx - r * 0.6, base - 14), 70, 6)
    texto(d, 420, 180, 'Avena', F_NEGRITA, 52, '#123b7a')
    texto(d, 420, 236, 'Quaker', F_SERIF, 44, '#c62828')
    return img


@producto(20)
def mantequilla_mavesa():
    img, d = lienzo('#fdd835')
    cx, base = 250, 360
    sombra(img, (cx - 170, base - 20, cx + 170, base + 16))
    d.polygon([(cx - 150, base - 170), (cx + 150, base - 170), (cx + 130, base), (cx - 130, base)], fill='#ffe45c')
    d.ellipse([cx - 130, base - 20, cx + 130, base + 20], fill='#ffe45c')
    d.rounded_rectangle([cx - 162, base - 215, cx + 162, base - 160], radius=18, fill='#1565c0')
    d.ellipse([cx - 150, base - 250, cx + 150, base - 190], fill='#1e6fd0')
    texto(d, cx, base - 222, 'MAVESA', F_NEGRITA, 50, '#ffeb3b', 260)
    texto(d, cx, base - 110, 'Mantequilla', F_SERIF_IT, 52, '#1565c0', 250)
    texto(d, cx, base - 52, '250 g', F_NEGRITA, 32, '#c62828')
    brillo(img, 'rect', (cx - 130, base - 160, cx - 110, base - 20), 70, 6)
    return img


@producto(21)
def rikesa_cheddar():
    img, d = lienzo('#ff9800')

    def et(cx, cy, an, al):
        texto(d, cx, cy - al * 0.18, 'Rikesa', F_REDONDA, 56, '#ffffff', an * 0.85, 3, '#c62828')
        d.rounded_rectangle([cx - an * 0.38, cy + al * 0.08, cx + an * 0.38, cy + al * 0.38], radius=10,
                            fill='#c62828')
        texto(d, cx, cy + al * 0.23, 'CHEDDAR', F_NEGRITA, 30, '#ffeb3b', an * 0.7)
    frasco(img, d, 200, 370, 230, 250, '#ff8f00', '#c62828', et, tapa_alto=0.18)
    # cheese spread on a cracker
    d.rounded_rectangle([350, 250, 470, 330], radius=10, fill='#e6b866')
    d.ellipse([370, 240, 450, 290], fill='#ffa000')
    texto(d, 410, 150, '200 g', F_NEGRITA, 44, '#8a3b00')
    return img


def _lata_sardinas(img, d, cx, cy, an, al, color='#d32f2f'):
    sombra(img, (cx - an / 2 - 6, cy + al / 2 - 14, cx + an / 2 + 10, cy + al / 2 + 16))
    d.rounded_rectangle([cx - an / 2, cy - al / 2, cx + an / 2, cy + al / 2], radius=int(al * 0.4), fill='#b0b5bb')
    d.rounded_rectangle([cx - an / 2 + 8, cy - al / 2 + 8, cx + an / 2 - 8, cy + al / 2 - 8],
                        radius=int(al * 0.35), fill=color)
    d.ellipse([cx + an / 2 - 40, cy - 16, cx + an / 2 - 8, cy + 16], fill='#9aa0a6')
    texto(d, cx - 10, cy - al * 0.12, 'Margarita', F_CURSIVA, 62, '#ffeb3b', an * 0.7, 1, '#ffeb3b')
    texto(d, cx - 10, cy + al * 0.25, 'SARDINAS', F_NEGRITA, 26, '#ffffff', an * 0.6)


@producto(22)
def sardinas_margarita():
    img, d = lienzo('#ef5350')
    _lata_sardinas(img, d, 250, 230, 380, 200)
    # a little fish
    d.ellipse([360, 40, 470, 90], fill='#90a4ae')
    d.polygon([(360, 65), (330, 40), (330, 90)], fill='#90a4ae')
    d.ellipse([448, 56, 458, 66], fill='#263238')
    texto(d, 150, 64, 'Sardinas', F_NEGRITA, 44, '#7f1212')
    return img


@producto(23)
def caja_sardinas():
    img, d = lienzo('#c8a165')

    def frente(x, y, an, al):
        d.rectangle([x + 20, y + 20, x + an - 20, y + al - 20], fill='#b98d4f')
        texto(d, x + an / 2, y + al * 0.3, 'Margarita', F_CURSIVA, 80, '#c62828', an * 0.8, 1, '#c62828')
        texto(d, x + an / 2, y + al * 0.55, 'SARDINAS', F_NEGRITA, 40, '#3e2723', an * 0.7)
        texto(d, x + an / 2, y + al * 0.76, 'CAJA COMPLETA', F_NEGRITA, 28, '#3e2723', an * 0.7)
    caja3d(img, d, 30, 130, 330, 220, 90, '#caa56b', dibujar=frente)
    for i in range(4):
        x = 60 + i * 78
        d.rounded_rectangle([x + 40, 60, x + 110, 100], radius=16, fill='#d32f2f', outline='#b0b5bb', width=4)
    _lata_sardinas(img, d, 440, 330, 150, 80)
    return img


@producto(24)
def pepitonas_margarita():
    img, d = lienzo('#26a69a')

    def et(cx, cy, an, al):
        d.rectangle([cx - an / 2, cy - al * 0.3, cx + an / 2, cy + al * 0.38], fill='#f9a825')
        texto(d, cx, cy - al * 0.12, 'Margarita', F_CURSIVA, 44, '#c62828', an * 0.9, 1, '#c62828')
        texto(d, cx, cy + al * 0.18, 'PEPITONAS', F_NEGRITA, 26, '#004d40', an * 0.86)
        d.rectangle([cx - an / 2, cy - al * 0.5, cx + an / 2, cy - al * 0.3], fill='#00796b')
    lata(img, d, 190, 360, 200, 220, '#00897b', et)
    # clam shells
    for x, y in ((380, 280), (440, 320)):
        d.pieslice([x - 44, y - 40, x + 44, y + 40], 180, 360, fill='#6d4c41')
        for k in range(-2, 3):
            d.line([(x, y), (x + k * 16, y - 34)], fill='#a1887f', width=3)
    texto(d, 410, 150, 'Pepitonas', F_NEGRITA, 40, '#004d40', 190)
    return img


@producto(29)
def whisky_buchanan():
    img, d = lienzo('#8d6e63')

    def et(cx, cy, an, al):
        d.rectangle([cx - an / 2 + 10, cy - al / 2, cx + an / 2 - 10, cy + al / 2], fill='#1b1b1b')
        d.rectangle([cx - an / 2 + 18, cy - al / 2 + 8, cx + an / 2 - 18, cy + al / 2 - 8], outline='#c9a44c',
                    width=3)
        texto(d, cx, cy - al * 0.12, "BUCHANAN'S", F_SERIF, 30, '#d4af37', an * 0.74)
        texto(d, cx, cy + al * 0.2, 'Whisky', F_SERIF_IT, 26, '#ffffff', an * 0.6)
    botella(img, d, 200, 375, 170, 340, '#26211c', '#1b1b1b', cuello=0.24, hombro=0.1, tapa_alto=40,
            etiqueta=('#26211c', 0.3, 0.7, et), cuadrada=False)
    texto(d, 410, 170, 'Whisky', F_NEGRITA, 50, '#3e2723')
    texto(d, 410, 224, 'Buchanan', F_SERIF, 40, '#2b1a10', 190)
    return img


@producto(30)
def whisky_black_label():
    img, d = lienzo('#a1887f')

    def et(cx, cy, an, al):
        pts = [(cx - an * 0.5, cy - al * 0.25), (cx + an * 0.5, cy - al * 0.55), (cx + an * 0.5, cy + al * 0.25),
               (cx - an * 0.5, cy + al * 0.55)]
        d.polygon(pts, fill='#111111')
        texto(d, cx, cy - al * 0.05, 'BLACK', F_SERIF, 40, '#d4af37', an * 0.7, angulo=16, img=img)
        texto(d, cx, cy + al * 0.26, 'LABEL', F_SERIF, 30, '#d4af37', an * 0.6, angulo=16, img=img)
    botella(img, d, 200, 375, 170, 340, (150, 82, 20), '#111111', cuello=0.26, hombro=0.06, tapa_alto=44,
            etiqueta=None, cuadrada=True)
    et(200, 280, 170, 120)
    texto(d, 410, 170, 'Whisky', F_NEGRITA, 50, '#3e2723')
    texto(d, 410, 224, 'Black Label', F_SERIF, 36, '#111111', 190)
    return img


@producto(31)
def ron():
    img, d = lienzo('#d4a04c')

    def et(cx, cy, an, al):
        d.rounded_rectangle([cx - an / 2 + 6, cy - al / 2, cx + an / 2 - 6, cy + al / 2], radius=16, fill='#f3e6c4')
        texto(d, cx, cy - al * 0.16, 'RON', F_SERIF, 56, '#7b1f1f', an * 0.7)
        texto(d, cx, cy + al * 0.22, 'Añejo', F_SERIF_IT, 32, '#5d4037', an * 0.7)
    botella(img, d, 200, 375, 150, 340, (150, 70, 15), '#7b1f1f', cuello=0.32, hombro=0.12,
            etiqueta=('#f3e6c4', 0.25, 0.65, et))
    texto(d, 400, 190, 'Ron', F_SERIF, 70, '#5a2a08')
    texto(d, 400, 250, 'Botella', F_NEGRITA, 34, '#5a2a08')
    return img


@producto(32)
def vodka():
    img, d = lienzo('#90caf9')

    def et(cx, cy, an, al):
        d.rectangle([cx - an / 2, cy - al / 2, cx + an / 2, cy + al / 2], fill='#0d47a1')
        texto(d, cx, cy - al * 0.1, 'VODKA', F_NEGRITA, 40, '#ffffff', an * 0.85)
        d.line([(cx - an * 0.35, cy + al * 0.22), (cx + an * 0.35, cy + al * 0.22)], fill='#e53935', width=5)
    botella(img, d, 200, 375, 130, 340, (225, 238, 248), '#c62828', cuello=0.34, hombro=0.1,
            etiqueta=('#0d47a1', 0.3, 0.62, et))
    texto(d, 400, 190, 'Vodka', F_NEGRITA, 62, '#0d47a1')
    texto(d, 400, 250, 'Botella', F_NEGRITA, 34, '#0d47a1')
    return img


def _botella_glup(img, d, cx, base, an, al):
    def et(x, cy, a, h):
        d.rectangle([x - a / 2, cy - h / 2, x + a / 2, cy + h / 2], fill='#ffffff')
        texto(d, x, cy - h * 0.06, 'Glup!', F_REDONDA, 48, '#e65100', a * 0.88, 2, '#1b5e20')
        d.rectangle([x - a / 2, cy + h * 0.3, x + a / 2, cy + h / 2], fill='#2e7d32')
    botella(img, d, cx, base, an, al, (255, 130, 20), '#2e7d32', cuello=0.22, hombro=0.14,
            liquido=(250, 120, 10), etiqueta=('#ffffff', 0.18, 0.5, et))


@producto(34)
def refresco_glup():
    img, d = lienzo('#ffa726')
    _botella_glup(img, d, 150, 380, 130, 340)
    botella(img, d, 300, 380, 120, 320, (150, 30, 20), '#2e7d32', cuello=0.22, hombro=0.14,
            liquido=(120, 20, 10), etiqueta=('#ffffff', 0.18, 0.5,
                                            lambda x, cy, a, h: texto(d, x, cy, 'Glup!', F_REDONDA, 44,
                                                                      '#b71c1c', a * 0.85)))
    texto(d, 440, 170, 'Refresco', F_NEGRITA, 32, '#6d2c00', 140)
    texto(d, 440, 220, 'Glup', F_REDONDA, 56, '#2e7d32', 140)
    return img


@producto(35)
def malta():
    img, d = lienzo('#8d6e63')

    def et(cx, cy, an, al):
        d.rectangle([cx - an / 2, cy - al * 0.15, cx + an / 2, cy + al * 0.15], fill='#d4af37')
        texto(d, cx, cy, 'MALTA', F_NEGRITA, 42, '#3e1f0d', an * 0.9)
        estrella(d, cx, cy - al * 0.3, 22, '#d4af37')
    lata(img, d, 170, 370, 150, 280, '#3e1f0d', et)
    texto(d, 380, 170, 'Malta', F_NEGRITA, 60, '#3e1f0d')
    texto(d, 380, 226, 'de lata', F_NEGRITA, 40, '#3e1f0d')
    return img


@producto(37)
def jugo_yukery():
    img, d = lienzo('#ffb74d')

    def frente(cx, cy, an, al):
        texto(d, cx, cy - al * 0.28, 'Yukery', F_REDONDA, 54, '#2e7d32', an * 0.9, 3, '#ffffff')
        d.ellipse([cx - 50, cy - 30, cx + 50, cy + 70], fill='#ff9800')
        d.ellipse([cx - 8, cy - 44, cx + 26, cy - 24], fill='#43a047')
        texto(d, cx, cy + al * 0.4, 'JUGO', F_NEGRITA, 36, '#ffffff', an * 0.8)
    envase_carton(img, d, 200, 370, 190, 330, '#f57c00', frente)
    texto(d, 430, 180, 'Jugo', F_NEGRITA, 52, '#7a3b00', 150)
    texto(d, 430, 236, 'Yukery', F_REDONDA, 44, '#2e7d32', 150)
    return img


@producto(38)
def saco_hielo():
    img, d = lienzo('#4fc3f7')

    def dentro(x, y, an, al):
        rnd = random.Random(38)
        for _ in range(26):
            cx, cy = x + rnd.uniform(30, an - 30), y + rnd.uniform(30, al - 30)
            s = rnd.uniform(22, 34)
            d.rounded_rectangle([cx - s, cy - s, cx + s, cy + s], radius=8, fill=(225, 245, 255),
                                outline=(160, 210, 235), width=3)
        d.rounded_rectangle([x + an * 0.18, y + al * 0.3, x + an * 0.82, y + al * 0.7], radius=20, fill='#0277bd')
        texto(d, x + an / 2, y + al * 0.5, 'HIELO', F_NEGRITA, 64, '#ffffff', an * 0.6)
    bolsa(img, d, 80, 30, 360, 340, (200, 232, 248), dibujar=dentro, sello='#0288d1')
    return img


@producto(39)
def queso_blanco():
    img, d = lienzo('#a5d6a7')
    # wooden board
    sombra(img, (40, 300, 480, 380))
    d.rounded_rectangle([40, 290, 480, 350], radius=24, fill='#a1673a')
    d.rounded_rectangle([40, 290, 480, 310], radius=10, fill='#bf8450')
    # block of white cheese, a wedge cut out
    d.polygon([(90, 150), (330, 150), (400, 110), (160, 110)], fill='#ffffff')
    d.polygon([(330, 150), (400, 110), (400, 250), (330, 295)], fill='#e7e4da')
    d.rectangle([90, 150, 330, 295], fill='#f7f5ee')
    rnd = random.Random(39)
    for _ in range(14):
        x, y = rnd.uniform(110, 310), rnd.uniform(170, 280)
        d.ellipse([x - 3, y - 3, x + 3, y + 3], fill='#e2ded2')
    # slice
    d.polygon([(400, 250), (460, 220), (470, 280), (410, 300)], fill='#f3f0e6', outline='#ddd8c8')
    sticker(img, d, 480, 96, 'Queso blanco', '#2e7d32', px=40)
    return img


@producto(40)
def jamon_pierna():
    img, d = lienzo('#f48fb1')
    sombra(img, (40, 300, 480, 380))
    d.rounded_rectangle([40, 290, 480, 350], radius=24, fill='#a1673a')
    # leg of ham
    d.ellipse([70, 130, 330, 310], fill='#c9795d')
    d.ellipse([90, 145, 320, 300], fill='#f1a7a0')
    d.ellipse([150, 185, 240, 255], fill='#f7c6bf')
    d.polygon([(300, 170), (420, 210), (420, 250), (300, 290)], fill='#c9795d')
    d.ellipse([400, 200, 450, 260], fill='#f5ede0')
    # slices
    for i in range(3):
        x = 300 + i * 40
        d.ellipse([x, 290 - i * 6, x + 130, 330 - i * 6], fill='#f2a9a3', outline='#fbe3df', width=6)
    sticker(img, d, 480, 100, 'Jamón de pierna', '#ad1457', px=36)
    return img


def _mortadela(marca, envoltura, texto_color, ruta):
    img, d = lienzo(envoltura)
    sombra(img, (40, 320, 470, 380))
    # the chub lying down, with a cut face
    d.rounded_rectangle([60, 170, 380, 340], radius=84, fill=envoltura)
    d.rectangle([70, 170, 90, 340], fill=oscuro(envoltura, 0.2))
    d.ellipse([320, 170, 440, 340], fill='#f4a7a7')
    rnd = random.Random(41)
    for _ in range(16):
        x, y = rnd.uniform(340, 420), rnd.uniform(200, 310)
        d.ellipse([x - 6, y - 6, x + 6, y + 6], fill='#fde7e3')
    d.rounded_rectangle([120, 205, 320, 305], radius=20, fill='#ffffff')
    texto(d, 220, 240, marca, ruta, 44, texto_color, 180)
    texto(d, 220, 282, 'MORTADELA', F_NEGRITA, 24, '#4e342e', 180)
    # a few slices
    for i in range(3):
        d.ellipse([300 + i * 50, 60 + i * 12, 420 + i * 50, 150 + i * 12], fill='#f4a7a7', outline='#e48888',
                  width=4)
    texto(d, 140, 90, 'Mortadela', F_NEGRITA, 40, oscuro(envoltura, 0.5), 220)
    return img


@producto(41)
def mortadela_punta_de_monte():
    return _mortadela('Punta de Monte', '#c62828', '#c62828', F_SERIF)


@producto(42)
def mortadela_plumrose():
    return _mortadela('Plumrose', '#ffca28', '#c62828', F_SERIF_IT)


@producto(43)
def mortadela_rebanada():
    img, d = lienzo('#f06292')

    def contenido(x, y, an, al):
        for i in range(6):
            cx = x + 70 + i * (an - 140) / 5
            d.ellipse([cx - 70, y + 20, cx + 70, y + al - 20], fill='#f4a7a7', outline='#e48888', width=4)
            rnd = random.Random(i)
            for _ in range(6):
                px, py = cx + rnd.uniform(-40, 40), y + al / 2 + rnd.uniform(-50, 50)
                d.ellipse([px - 5, py - 5, px + 5, py + 5], fill='#fde7e3')
    bandeja(img, d, 40, 90, 440, 250, contenido, 'Mortadela rebanada', '#ad1457')
    return img


@producto(44)
def salchicha():
    img, d = lienzo('#ef9a9a')

    def contenido(x, y, an, al):
        for i in range(6):
            yy = y + 20 + i * (al - 40) / 6
            d.rounded_rectangle([x + 20, yy, x + an - 20, yy + (al - 40) / 6 - 6], radius=22, fill='#d9826a',
                                outline='#b8644f', width=3)
            d.line([(x + 50, yy + 10), (x + an - 60, yy + 10)], fill='#eaa18b', width=4)
    bandeja(img, d, 40, 70, 440, 270, contenido, 'Salchicha', '#c62828')
    return img


def _carne(nombre, color_et, dibujar):
    img, d = lienzo('#ffcdd2')
    bandeja(img, d, 30, 70, 460, 280, lambda x, y, an, al: dibujar(d, x, y, an, al), nombre, color_et)
    return img


@producto(45)
def chuleta():
    def dib(d, x, y, an, al):
        for cx, g in ((x + an * 0.28, -12), (x + an * 0.72, 14)):
            cy = y + al / 2
            elipse_rot(d, cx, cy, 104, 74, g, '#f6e3d6')
            elipse_rot(d, cx + 4, cy + 6, 90, 60, g, '#e8968a')
            elipse_rot(d, cx + 30, cy + 10, 42, 34, g, '#d9786e')
            # the rib bone along the top edge
            elipse_rot(d, cx - 30, cy - 40, 60, 12, g, '#fff8ee', '#e6d6c2', 2)
    return _carne('Chuleta de cochino', '#ad1457', dib)


@producto(46)
def bistec():
    def dib(d, x, y, an, al):
        for i in range(3):
            cx, cy = x + an * (0.25 + i * 0.25), y + al / 2 + (i % 2) * 14 - 7
            d.ellipse([cx - 90, cy - 80, cx + 90, cy + 80], fill='#f1e0d6')
            d.ellipse([cx - 82, cy - 72, cx + 82, cy + 72], fill='#b3261e')
            d.line([(cx - 40, cy - 20), (cx + 30, cy + 10)], fill='#e8a49c', width=4)
            d.line([(cx - 20, cy + 30), (cx + 40, cy - 30)], fill='#e8a49c', width=3)
    return _carne('Bistec', '#b71c1c', dib)


@producto(47)
def carne_molida():
    def dib(d, x, y, an, al):
        d.rounded_rectangle([x + 20, y + 20, x + an - 20, y + al - 20], radius=60, fill='#b23a34')
        rnd = random.Random(47)
        for _ in range(900):
            px, py = x + rnd.uniform(36, an - 36), y + rnd.uniform(34, al - 34)
            c = rnd.choice(['#c9544c', '#9a2a25', '#e08c84', '#a83029'])
            d.ellipse([px - 5, py - 3, px + 5, py + 3], fill=c)
    return _carne('Carne molida', '#b71c1c', dib)


def _pollo_bandeja(nombre, dibujar):
    img, d = lienzo('#ffe082')
    bandeja(img, d, 30, 70, 460, 280, lambda x, y, an, al: dibujar(d, x, y, an, al), nombre, '#e65100')
    return img


PIEL = '#f6d7b0'
PIEL_OSC = '#cf9358'


@producto(48)
def pollo_completo():
    def dib(d, x, y, an, al):
        cx, cy = x + an / 2 - 50, y + al / 2 - 16
        # wings tucked at the sides, body, then the two drumsticks on top
        elipse_rot(d, cx - 40, cy - 62, 70, 30, -15, PIEL, PIEL_OSC, 3)
        elipse_rot(d, cx - 40, cy + 66, 70, 30, 15, PIEL, PIEL_OSC, 3)
        elipse_rot(d, cx, cy, 140, 92, 0, PIEL, PIEL_OSC, 4)
        d.arc([cx - 110, cy - 60, cx + 40, cy + 60], 120, 240, fill=PIEL_OSC, width=4)
        for sgn in (-1, 1):
            elipse_rot(d, cx + 100, cy + sgn * 40, 62, 34, sgn * 25, '#f9dfbe', PIEL_OSC, 4)
            d.ellipse([cx + 152, cy + sgn * 62 - 14, cx + 180, cy + sgn * 62 + 14], fill='#fff6e6',
                      outline=PIEL_OSC, width=2)
    return _pollo_bandeja('Pollo completo', dib)


@producto(49)
def pechuga():
    def dib(d, x, y, an, al):
        for cx in (x + an * 0.3, x + an * 0.7):
            d.chord([cx - 110, y + 20, cx + 110, y + al - 10], 200, 520, fill='#f7c9b5', outline='#e5a58c', width=4)
            d.arc([cx - 70, y + 50, cx + 60, y + al - 40], 220, 320, fill='#fbe0d3', width=6)
    return _pollo_bandeja('Pechuga de pollo', dib)


def _muslo(d, cx, cy, ang, esc=1.0):
    dx, dy = math.cos(ang), math.sin(ang)
    hx, hy = cx + dx * 80 * esc, cy + dy * 80 * esc
    d.line([(cx, cy), (hx, hy)], fill='#fff3e0', width=int(22 * esc))
    d.ellipse([hx - 16 * esc, hy - 16 * esc, hx + 16 * esc, hy + 16 * esc], fill='#fff3e0')
    d.ellipse([cx - 60 * esc, cy - 48 * esc, cx + 60 * esc, cy + 48 * esc], fill=PIEL, outline=PIEL_OSC, width=4)


@producto(50)
def muslo():
    def dib(d, x, y, an, al):
        for i in range(4):
            cx = x + 90 + i * (an - 180) / 3
            cy = y + al / 2 + (-30 if i % 2 else 30)
            _muslo(d, cx, cy, -math.pi / 2 if i % 2 == 0 else math.pi / 2)
    return _pollo_bandeja('Muslo de pollo', dib)


@producto(51)
def alitas():
    def dib(d, x, y, an, al):
        for i in range(4):
            cx = x + 90 + i * (an - 180) / 3
            cy = y + al / 2 + (-40 if i % 2 else 30)
            g = 25 if i % 2 else -25
            # upper joint and the flat with its tip, bent like a V
            elipse_rot(d, cx - 22, cy + 14, 44, 24, g + 60, PIEL, PIEL_OSC, 3)
            elipse_rot(d, cx + 22, cy - 10, 50, 26, g - 30, PIEL, PIEL_OSC, 3)
            elipse_rot(d, cx + 58, cy - 34, 22, 12, g - 30, '#f0c89a', PIEL_OSC, 2)
    return _pollo_bandeja('Alitas de pollo', dib)


@producto(52)
def medio_carton():
    img, d = lienzo('#ffcc80')
    carton_huevos(img, d, 50, 80, 400, 250, 3, 5, '15 huevos')
    return img


@producto(53)
def carton_completo():
    img, d = lienzo('#ffb74d')
    carton_huevos(img, d, 60, 30, 380, 320, 5, 6, '30 huevos')
    return img


@producto(54)
def huevo_detallado():
    img, d = lienzo('#ffe0b2')
    sombra(img, (170, 300, 350, 350))
    huevo(d, 260, 220, 80, '#f1d6ae')
    sticker(img, d, 490, 380, 'Por unidad', '#8d5a00', px=36)
    texto(d, 110, 90, 'Huevo', F_NEGRITA, 50, '#8d5a00')
    return img


@producto(55)
def pan_canilla():
    img, d = lienzo('#ffcc80')
    for i, (y, ang) in enumerate(((120, -6), (190, 3), (260, -2))):
        capa = Image.new('RGBA', img.size, (0, 0, 0, 0))
        dc = ImageDraw.Draw(capa)
        dc.rounded_rectangle([50, y, 470, y + 84], radius=42, fill='#d08a3c', outline='#a8641f', width=4)
        dc.rounded_rectangle([80, y + 10, 440, y + 40], radius=16, fill='#e6ad63')
        for k in range(5):
            xx = 110 + k * 70
            dc.line([(xx, y + 60), (xx + 40, y + 16)], fill='#f5d59a', width=8)
        capa = capa.rotate(ang, center=(260, y + 42), resample=Image.BICUBIC)
        sombra(img, (60, y + 70, 470, y + 100), 60)
        img.alpha_composite(capa)
    d = ImageDraw.Draw(img)
    sticker(img, d, 500, 90, 'Pan canilla', '#8d4a00', px=40)
    return img


@producto(67)
def productos_limpieza():
    img, d = lienzo('#81d4fa')

    # spray bottle
    def et(cx, cy, an, al):
        d.rectangle([cx - an / 2, cy - al / 2, cx + an / 2, cy + al / 2], fill='#ffffff')
        texto(d, cx, cy - al * 0.15, 'LIMPIA', F_NEGRITA, 28, '#0277bd', an * 0.85)
        texto(d, cx, cy + al * 0.2, 'TODO', F_NEGRITA, 28, '#43a047', an * 0.85)
    botella(img, d, 150, 375, 130, 260, '#29b6f6', '#0277bd', cuello=0.12, hombro=0.12,
            etiqueta=('#ffffff', 0.2, 0.65, et))
    d.polygon([(130, 108), (205, 108), (225, 130), (130, 130)], fill='#0277bd')
    d.rectangle([140, 70, 200, 112], fill='#0277bd')
    d.polygon([(110, 110), (140, 90), (140, 112)], fill='#0288d1')
    # jug
    botella(img, d, 330, 375, 150, 240, '#aed581', '#f57f17', cuello=0.14, hombro=0.14,
            etiqueta=('#33691e', 0.25, 0.6,
                      lambda cx, cy, an, al: texto(d, cx, cy, 'Limpieza', F_NEGRITA, 28, '#fff', an * 0.85)))
    # bubbles
    for x, y, r in ((430, 90, 26), (470, 140, 16), (400, 50, 14)):
        d.ellipse([x - r, y - r, x + r, y + r], outline='#ffffff', width=4)
    return img


@producto(68)
def cloro_clorox():
    img, d = lienzo('#64b5f6')
    cx, base = 210, 375
    sombra(img, (cx - 140, base - 16, cx + 150, base + 14))
    d.rounded_rectangle([cx - 120, base - 250, cx + 120, base], radius=40, fill='#f5f8fb')
    d.rounded_rectangle([cx + 40, base - 300, cx + 120, base - 200], radius=30, outline='#f5f8fb', width=22)
    d.polygon([(cx - 120, base - 220), (cx - 60, base - 300), (cx - 10, base - 300), (cx + 40, base - 250)],
              fill='#f5f8fb')
    d.rounded_rectangle([cx - 60, base - 330, cx - 10, base - 296], radius=6, fill='#1565c0')
    d.rounded_rectangle([cx - 100, base - 190, cx + 100, base - 40], radius=24, fill='#1565c0')
    d.polygon([(cx - 40, base - 176), (cx + 40, base - 176), (cx + 70, base - 116), (cx, base - 60),
               (cx - 70, base - 116)], fill='#ffffff')
    texto(d, cx, base - 118, 'CLOROX', F_NEGRITA, 34, '#1565c0', 120)
    brillo(img, 'rect', (cx - 104, base - 230, cx - 84, base - 20), 80, 8)
    texto(d, 420, 170, 'Cloro', F_NEGRITA, 56, '#0d3c82')
    texto(d, 420, 226, 'Clorox', F_NEGRITA, 44, '#1565c0')
    return img


@producto(69)
def detergente_ace():
    img, d = lienzo('#ff7043')

    def dentro(x, y, an, al):
        d.rectangle([x, y, x + an, y + al], fill='#1565c0')
        d.ellipse([x + an * 0.12, y + al * 0.08, x + an * 0.88, y + al * 0.58], fill='#ff6f00')
        d.ellipse([x + an * 0.2, y + al * 0.14, x + an * 0.8, y + al * 0.52], fill='#ffffff')
        texto(d, x + an / 2, y + al * 0.33, 'ACE', F_NEGRITA, 96, '#1565c0', an * 0.5)
        texto(d, x + an / 2, y + al * 0.7, 'DETERGENTE', F_NEGRITA, 32, '#ffffff', an * 0.86)
        d.rounded_rectangle([x + an * 0.3, y + al * 0.8, x + an * 0.7, y + al * 0.96], radius=12, fill='#ffeb3b')
        texto(d, x + an / 2, y + al * 0.88, '2 kg', F_NEGRITA, 30, '#1565c0')
    bolsa(img, d, 110, 24, 300, 350, '#1565c0', dibujar=dentro, sello='#0d47a1')
    return img


@producto(70)
def jabon_anita():
    img, d = lienzo('#f48fb1')
    # bar in its wrapper
    sombra(img, (40, 300, 340, 360))
    d.rounded_rectangle([40, 160, 320, 320], radius=30, fill='#ec407a')
    d.rounded_rectangle([60, 178, 300, 302], radius=24, fill='#ffffff')
    texto(d, 180, 225, 'Anita', F_CURSIVA, 80, '#d81b60', 220, 1, '#d81b60')
    texto(d, 180, 280, 'JABÓN', F_NEGRITA, 30, '#6a1b9a')
    # bare pink bar with foam
    sombra(img, (320, 320, 500, 370))
    d.rounded_rectangle([330, 250, 490, 340], radius=36, fill='#f8bbd0', outline='#f48fb1', width=4)
    for x, y, r in ((360, 240, 22), (400, 226, 28), (450, 240, 20), (420, 100, 16), (470, 70, 12)):
        d.ellipse([x - r, y - r, x + r, y + r], fill=(255, 255, 255), outline='#f8bbd0', width=3)
    texto(d, 180, 100, 'Jabón', F_NEGRITA, 56, '#880e4f')
    return img


def _rollo(d, cx, cy, r, largo, color='#fbfbfb'):
    d.rectangle([cx - r, cy - largo / 2, cx + r, cy + largo / 2], fill=color)
    d.ellipse([cx - r, cy + largo / 2 - r * 0.35, cx + r, cy + largo / 2 + r * 0.35], fill='#e9e9e9')
    d.ellipse([cx - r, cy - largo / 2 - r * 0.35, cx + r, cy - largo / 2 + r * 0.35], fill='#f2f2f2',
              outline='#dddddd', width=2)
    d.ellipse([cx - r * 0.35, cy - largo / 2 - r * 0.13, cx + r * 0.35, cy - largo / 2 + r * 0.13], fill='#b89b72')


@producto(71)
def papel_detallado():
    img, d = lienzo('#80cbc4')
    sombra(img, (130, 330, 310, 370))
    _rollo(d, 220, 230, 90, 200)
    brillo(img, 'rect', (150, 150, 170, 320), 80, 6)
    texto(d, 400, 170, 'Papel', F_NEGRITA, 52, '#00695c')
    texto(d, 400, 224, 'higiénico', F_NEGRITA, 40, '#00695c')
    sticker(img, d, 500, 370, 'Por uno', '#00695c', px=34)
    return img


@producto(72)
def papel_rosal():
    img, d = lienzo('#f8bbd0')
    cx0, cy0 = 110, 110
    sombra(img, (40, 330, 480, 380))
    for f in range(2):
        for c in range(2):
            _rollo(d, 160 + c * 150, 250 - f * 20, 70, 160)
    # plastic wrap with label
    capa = Image.new('RGBA', img.size, (0, 0, 0, 0))
    dc = ImageDraw.Draw(capa)
    dc.rounded_rectangle([74, 130, 390, 350], radius=40, fill=(255, 255, 255, 70), outline=(255, 255, 255, 160),
                         width=4)
    img.alpha_composite(capa)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([100, 200, 370, 300], radius=18, fill='#d81b60')
    texto(d, 235, 232, 'Rosal', F_CURSIVA, 60, '#ffffff', 240, 1, '#ffffff')
    texto(d, 235, 280, 'PLUS · 4 rollos', F_NEGRITA, 24, '#ffeb3b', 240)
    texto(d, 250, 60, 'Papel higiénico', F_NEGRITA, 44, '#880e4f', 460)
    return img


# ---------------------------------------------------------------- brand pictures

def marca_glup():
    img, d = lienzo('#ff9800')
    d.ellipse([120, 40, 400, 320], fill='#2e7d32')
    d.ellipse([136, 56, 384, 304], fill='#ff8f00')
    texto(d, 260, 170, 'Glup!', F_REDONDA, 110, '#ffffff', 230, 4, '#1b5e20')
    texto(d, 260, 250, 'REFRESCOS', F_NEGRITA, 30, '#1b5e20', 200)
    _botella_glup(img, d, 70, 380, 80, 220)
    _botella_glup(img, d, 450, 380, 80, 220)
    return img


def marca_cocacola():
    img, d = lienzo('#e53935')
    d.rectangle([0, 0, W, H], fill='#d50000')
    d.ellipse([70, 40, 450, 360], fill='#c40000')
    capa = Image.new('RGBA', img.size, (0, 0, 0, 0))
    dc = ImageDraw.Draw(capa)
    dc.arc([-80, 300, 600, 560], 195, 345, fill=(255, 255, 255, 255), width=14)
    img.alpha_composite(capa)
    texto(d, 260, 165, 'Coca-Cola', F_CURSIVA, 120, '#ffffff', 440, 2, '#ffffff')
    texto(d, 260, 250, 'REFRESCO', F_NEGRITA, 30, '#ffffff', 200)
    return img


def marca_polar():
    img, d = lienzo('#1565c0')
    d.rectangle([0, 0, W, H], fill='#0d47a1')
    d.ellipse([100, 30, 420, 350], fill='#ffffff')
    d.ellipse([114, 44, 406, 336], fill='#1565c0')
    oso(d, 270, 140, 62, '#ffffff')
    texto(d, 260, 250, 'Polar', F_SERIF_IT, 96, '#ffffff', 260)
    texto(d, 260, 310, 'ALIMENTOS', F_NEGRITA, 28, '#ffd54f', 200)
    return img


# ---------------------------------------------------------------- logo and side strips

def logo(tam=320):
    k = 3
    s = tam * k
    img = Image.new('RGBA', (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    c = s / 2
    d.ellipse([0, 0, s - 1, s - 1], fill='#c62828')
    d.ellipse([s * 0.045, s * 0.045, s * 0.955, s * 0.955], fill='#ffffff')
    d.ellipse([s * 0.06, s * 0.06, s * 0.94, s * 0.94], fill='#fff3e0')
    # name around the top and bottom of the ring
    arco(img, 'RAREVOR E ZIREZID', c, c, s * 0.37, F_NEGRITA, int(s * 0.062), '#c62828', arriba=True)
    arco(img, 'TORMELIN STORE C.A', c, c, s * 0.37, F_NEGRITA, int(s * 0.062), '#0a7a42', arriba=False)
    # shopping basket with produce and a bottle
    bx, by, bw = c, c + s * 0.1, s * 0.4
    d.ellipse([bx - bw * 0.36, by - bw * 0.48, bx - bw * 0.04, by - bw * 0.12], fill='#e53935')
    d.ellipse([bx - bw * 0.12, by - bw * 0.5, bx + bw * 0.18, by - bw * 0.16], fill='#fbc02d')
    d.rounded_rectangle([bx + bw * 0.2, by - bw * 0.5, bx + bw * 0.36, by - bw * 0.1], radius=10, fill='#6d3b12')
    d.polygon([(bx + bw * 0.2, by - bw * 0.46), (bx + bw * 0.25, by - bw * 0.58), (bx + bw * 0.31, by - bw * 0.58),
               (bx + bw * 0.36, by - bw * 0.46)], fill='#6d3b12')
    d.rectangle([bx + bw * 0.25, by - bw * 0.66, bx + bw * 0.31, by - bw * 0.56], fill='#d4af37')
    d.ellipse([bx - bw * 0.02, by - bw * 0.42, bx + bw * 0.1, by - bw * 0.3], fill='#2e7d32')
    d.arc([bx - bw * 0.42, by - bw * 0.56, bx + bw * 0.42, by + bw * 0.16], 180, 360, fill='#8d5a00',
          width=int(s * 0.018))
    d.polygon([(bx - bw * 0.5, by - bw * 0.2), (bx + bw * 0.5, by - bw * 0.2), (bx + bw * 0.4, by + bw * 0.24),
               (bx - bw * 0.4, by + bw * 0.24)], fill='#d68a2e')
    for i in range(1, 8):
        xx = bx - bw * 0.5 + i * bw / 8
        d.line([(xx, by - bw * 0.2), (xx - (xx - bx) * 0.2, by + bw * 0.24)], fill='#a8641f', width=int(s * 0.008))
    d.line([(bx - bw * 0.45, by + bw * 0.02), (bx + bw * 0.45, by + bw * 0.02)], fill='#a8641f',
           width=int(s * 0.008))
    texto(d, c, c - s * 0.2, 'Tormelin', F_SERIF_IT, s * 0.1, '#c62828', s * 0.5)
    texto(d, c, c + s * 0.245, 'VÍVERES · LICORES', F_NEGRITA, s * 0.04, '#5d4037', s * 0.5)
    estrella(d, c - s * 0.37, c, s * 0.025, '#fbc02d')
    estrella(d, c + s * 0.37, c, s * 0.025, '#fbc02d')
    final = img.resize((tam, tam), Image.LANCZOS)
    final = final.quantize(colors=128, method=Image.FASTOCTREE, dither=Image.Dither.NONE)
    ruta = os.path.join(SALIDA, 'logo.png')
    final.save(ruta, 'PNG', optimize=True)
    return ruta


def arco(img, t, cx, cy, r, ruta, px, color, arriba=True):
    """Writes t letter by letter along a circle, across the top or the bottom."""
    f = fuente(ruta, px)
    d = ImageDraw.Draw(img)
    anchos = [d.textlength(ch, font=f) for ch in t]
    total = sum(anchos) * 1.08
    ang_total = total / r
    a = -math.pi / 2 - ang_total / 2 if arriba else math.pi / 2 + ang_total / 2
    for ch, an in zip(t, anchos):
        paso = an * 1.08 / r
        medio = a + paso / 2 if arriba else a - paso / 2
        x, y = cx + r * math.cos(medio), cy + r * math.sin(medio)
        capa = Image.new('RGBA', (px * 2, px * 2), (0, 0, 0, 0))
        ImageDraw.Draw(capa).text((px, px), ch, font=f, fill=color, anchor='mm')
        giro = -math.degrees(medio) - 90 if arriba else -math.degrees(medio) + 90
        capa = capa.rotate(giro, resample=Image.BICUBIC)
        img.alpha_composite(capa, (int(x - px), int(y - px)))
        a = a + paso if arriba else a - paso


def lado(nombre, tema):
    """A tall strip for the sides of the sign-in screen: a shop shelf seen from the front."""
    an, al = 240, 720
    k = 2
    img = Image.new('RGBA', (an * k, al * k))
    d = ImageDraw.Draw(img)
    fondo_a, fondo_b = ('#7a1010', '#c62828') if tema == 'viveres' else ('#0b3d24', '#0a7a42')
    for y in range(al * k):
        d.line([(0, y), (an * k, y)], fill=mezcla(fondo_a, fondo_b, y / (al * k)))
    rnd = random.Random(tema)
    repisa = al * k / 5
    for f in range(5):
        base = (f + 1) * repisa - 30
        d.rectangle([0, base, an * k, base + 22], fill='#d7a86e')
        d.rectangle([0, base + 22, an * k, base + 30], fill='#8d5a2b')
        x = 16
        while x < an * k - 40:
            if tema == 'viveres':
                tipo = rnd.choice(['caja', 'bolsa', 'lata', 'frasco'])
            else:
                tipo = rnd.choice(['botella', 'botella', 'lata', 'vino'])
            color = rnd.choice(['#ffd600', '#1e88e5', '#e53935', '#43a047', '#ff9800', '#ffffff', '#8e24aa',
                                '#6d4c41'])
            if tipo == 'caja':
                w, h = rnd.randint(60, 84), rnd.randint(120, 170)
                d.rectangle([x, base - h, x + w, base], fill=color, outline=oscuro(color, 0.3), width=3)
                d.rectangle([x + 8, base - h * 0.65, x + w - 8, base - h * 0.35], fill=claro(color, 0.6))
            elif tipo == 'bolsa':
                w, h = rnd.randint(70, 90), rnd.randint(100, 130)
                d.rounded_rectangle([x, base - h, x + w, base], radius=16, fill=color)
                d.ellipse([x + 12, base - h * 0.7, x + w - 12, base - h * 0.3], fill='#ffffff')
            elif tipo == 'lata':
                w, h = rnd.randint(50, 64), rnd.randint(80, 100)
                d.rectangle([x, base - h, x + w, base], fill=color)
                d.rectangle([x, base - h, x + w, base - h + 10], fill='#cfd8dc')
                d.rectangle([x, base - 10, x + w, base], fill='#b0bec5')
            elif tipo == 'frasco':
                w, h = rnd.randint(56, 70), rnd.randint(80, 100)
                d.rounded_rectangle([x, base - h + 20, x + w, base], radius=12, fill=claro(color, 0.3))
                d.rectangle([x + 4, base - h, x + w - 4, base - h + 22], fill=oscuro(color, 0.2))
            else:
                w = rnd.randint(50, 62)
                h = rnd.randint(200, 250) if tipo == 'vino' else rnd.randint(170, 220)
                vidrio = rnd.choice(['#3e2723', '#1b5e20', '#5d4037', '#b3e5fc', '#8d2e14'])
                d.rounded_rectangle([x, base - h * 0.62, x + w, base], radius=12, fill=vidrio)
                d.polygon([(x, base - h * 0.6), (x + w * 0.35, base - h * 0.8), (x + w * 0.65, base - h * 0.8),
                           (x + w, base - h * 0.6)], fill=vidrio)
                d.rectangle([x + w * 0.35, base - h, x + w * 0.65, base - h * 0.78], fill=vidrio)
                d.rectangle([x + w * 0.3, base - h - 8, x + w * 0.7, base - h + 16], fill='#d4af37')
                d.rectangle([x, base - h * 0.4, x + w, base - h * 0.15], fill=claro(color, 0.5))
            x += w + rnd.randint(8, 16)
    # soft vertical gloss and a darker edge toward the card
    capa = Image.new('RGBA', img.size, (0, 0, 0, 0))
    dc = ImageDraw.Draw(capa)
    borde = an * k - 60 if nombre == 'lado-izquierdo' else 0
    dc.rectangle([borde, 0, borde + 60, al * k], fill=(0, 0, 0, 70))
    img.alpha_composite(capa.filter(ImageFilter.GaussianBlur(20)))
    final = img.convert('RGB').resize((an, al), Image.LANCZOS)
    ruta = os.path.join(SALIDA, nombre + '.jpg')
    final.save(ruta, 'JPEG', quality=70, optimize=True, progressive=True)
    return ruta


# ---------------------------------------------------------------- main

def todos():
    trabajos = {'logo': lambda: logo(),
                'lado-izquierdo': lambda: lado('lado-izquierdo', 'viveres'),
                'lado-derecho': lambda: lado('lado-derecho', 'licores'),
                'marca-glup': lambda: guardar(marca_glup(), 'marca-glup.jpg'),
                'marca-cocacola': lambda: guardar(marca_cocacola(), 'marca-cocacola.jpg'),
                'marca-polar': lambda: guardar(marca_polar(), 'marca-polar.jpg')}
    for pid, fn in sorted(PRODUCTOS.items()):
        trabajos['producto-%d' % pid] = (lambda fn=fn, pid=pid: guardar(fn(), 'producto-%d.jpg' % pid))
    return trabajos


def main(argv):
    os.makedirs(SALIDA, exist_ok=True)
    trabajos = todos()
    elegidos = list(trabajos)
    if '--solo' in argv:
        elegidos = argv[argv.index('--solo') + 1].split(',')
    for clave in elegidos:
        ruta = trabajos[clave]()
        print('%-20s %6.1f KB' % (clave, os.path.getsize(ruta) / 1024))


if __name__ == '__main__':
    main(sys.argv[1:])
