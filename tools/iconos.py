#!/usr/bin/python3
"""Draws the shop's round logo and writes the executable's two icon groups.

launcher/res/tormelin.ico        the program's icon (green disc, gold ring, basket)
launcher/res/tormelin-claro.ico  the light variant (cream disc, green basket)

Each file holds six images, 16 to 256 pixels, each drawn at its own size (four
times larger, then reduced) so that the small ones stay crisp. The drawing is
deterministic: running the script again gives the same bytes.
Usage: tools/iconos.py [output folder]   (default launcher/res)
"""
import io
import os
import struct
import sys

from PIL import Image, ImageDraw

TAMANOS = (16, 24, 32, 48, 64, 256)
ESCALA = 4

VERDE = (20, 110, 60, 255)
VERDE_OSCURO = (10, 70, 38, 255)
DORADO = (236, 178, 36, 255)
CREMA = (255, 246, 224, 255)
BLANCO = (255, 255, 255, 255)


def dibujar(tamano, claro):
    lado = tamano * ESCALA
    img = Image.new("RGBA", (lado, lado), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    fondo, borde, trazo = (CREMA, VERDE, VERDE_OSCURO) if claro else (VERDE, DORADO, BLANCO)
    margen = lado * 0.03
    d.ellipse([margen, margen, lado - margen, lado - margen], fill=borde)
    anillo = lado * (0.09 if tamano >= 32 else 0.11)
    d.ellipse([margen + anillo, margen + anillo, lado - margen - anillo, lado - margen - anillo], fill=fondo)

    u = lado / 100.0
    grueso = max(ESCALA, int(u * (7 if tamano >= 32 else 10)))
    # basket: a trapezoid body under a round handle
    d.arc([30 * u, 18 * u, 70 * u, 58 * u], 180, 360, fill=trazo, width=grueso)
    cuerpo = [(22 * u, 44 * u), (78 * u, 44 * u), (70 * u, 76 * u), (30 * u, 76 * u)]
    d.polygon(cuerpo, fill=trazo)
    if tamano >= 32:
        # the weave of the basket, in the disc's colour
        for x in (38, 50, 62):
            d.line([(x * u, 50 * u), ((x - 2 + (x - 50) * 0.1) * u, 70 * u)], fill=fondo, width=max(ESCALA, int(u * 3)))
        d.line([(26 * u, 57 * u), (74 * u, 57 * u)], fill=fondo, width=max(ESCALA, int(u * 3)))
    if tamano >= 48:
        # a bottle leaning out of the basket: the liquor side of the shop
        d.rounded_rectangle([60 * u, 22 * u, 70 * u, 44 * u], radius=3 * u, fill=DORADO if not claro else VERDE)
        d.rectangle([63 * u, 14 * u, 67 * u, 24 * u], fill=DORADO if not claro else VERDE)
    return img.resize((tamano, tamano), Image.LANCZOS)


def dib(img):
    """A 32-bit icon image: BITMAPINFOHEADER, bottom-up BGRA, then the AND mask."""
    ancho, alto = img.size
    cabecera = struct.pack("<IiiHHIIiiII", 40, ancho, alto * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixeles = img.load()
    color = bytearray()
    for y in range(alto - 1, -1, -1):
        for x in range(ancho):
            r, g, b, a = pixeles[x, y]
            color += bytes((b, g, r, a))
    fila = ((ancho + 31) // 32) * 4
    mascara = bytearray()
    for y in range(alto - 1, -1, -1):
        bits = bytearray(fila)
        for x in range(ancho):
            if pixeles[x, y][3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mascara += bits
    return cabecera + bytes(color) + bytes(mascara)


def png(img):
    salida = io.BytesIO()
    img.save(salida, format="PNG", optimize=True)
    return salida.getvalue()


def ico(imagenes):
    datos = [png(i) if i.size[0] >= 256 else dib(i) for i in imagenes]
    salida = bytearray(struct.pack("<HHH", 0, 1, len(imagenes)))
    desplazamiento = 6 + 16 * len(imagenes)
    for img, bloque in zip(imagenes, datos):
        lado = img.size[0]
        salida += struct.pack("<BBBBHHII", lado % 256, lado % 256, 0, 0, 1, 32, len(bloque), desplazamiento)
        desplazamiento += len(bloque)
    for bloque in datos:
        salida += bloque
    return bytes(salida)


def main():
    destino = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "launcher", "res")
    os.makedirs(destino, exist_ok=True)
    for nombre, claro in (("tormelin.ico", False), ("tormelin-claro.ico", True)):
        with open(os.path.join(destino, nombre), "wb") as f:
            f.write(ico([dibujar(t, claro) for t in TAMANOS]))


if __name__ == "__main__":
    main()
