#!/usr/bin/python3
"""Reads back what a Windows executable carries: its subsystem, the DLLs it
imports, its version strings and its icon groups. Prints JSON.
Usage: tools/recursos_pe.py file.exe
"""
import json
import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16


class PE:
    def __init__(self, datos):
        self.d = datos
        if datos[:2] != b"MZ":
            raise ValueError("no es un ejecutable de Windows")
        pe = struct.unpack_from("<I", datos, 0x3C)[0]
        if datos[pe:pe + 4] != b"PE\0\0":
            raise ValueError("sin cabecera PE")
        self.maquina, secciones, _, _, _, tam_opcional, _ = struct.unpack_from("<HHIIIHH", datos, pe + 4)
        opc = pe + 24
        self.magia = struct.unpack_from("<H", datos, opc)[0]
        self.subsistema = struct.unpack_from("<H", datos, opc + 68)[0]
        directorios = opc + (112 if self.magia == 0x20B else 96)
        self.dirs = [struct.unpack_from("<II", datos, directorios + 8 * i) for i in range(16)]
        self.secciones = []
        base = opc + tam_opcional
        for i in range(secciones):
            nombre, vtam, vdir, rtam, rdir = struct.unpack_from("<8sIIII", datos, base + 40 * i)
            self.secciones.append((vdir, max(vtam, rtam), rdir))

    def desplazamiento(self, rva):
        for vdir, tam, rdir in self.secciones:
            if vdir <= rva < vdir + tam:
                return rva - vdir + rdir
        raise ValueError("RVA fuera de las secciones")

    def cadena(self, rva):
        i = self.desplazamiento(rva)
        return self.d[i:self.d.index(b"\0", i)].decode("ascii")

    def dlls(self):
        rva, tam = self.dirs[1]
        salida, i = [], self.desplazamiento(rva) if rva else None
        while i is not None:
            nombre = struct.unpack_from("<IIIII", self.d, i)[3]
            if nombre == 0:
                break
            salida.append(self.cadena(nombre))
            i += 20
        return salida

    def recursos(self):
        """{type: {name: bytes}} with the first language of each entry."""
        rva, _ = self.dirs[2]
        if not rva:
            return {}
        raiz = self.desplazamiento(rva)

        def entradas(off):
            nombres, ids = struct.unpack_from("<HH", self.d, off + 12)
            for k in range(nombres + ids):
                nombre, destino = struct.unpack_from("<II", self.d, off + 16 + 8 * k)
                yield nombre, destino

        salida = {}
        for tipo, t_dest in entradas(raiz):
            salida[tipo] = {}
            for nombre, n_dest in entradas(raiz + (t_dest & 0x7FFFFFFF)):
                for _, l_dest in entradas(raiz + (n_dest & 0x7FFFFFFF)):
                    drva, dtam = struct.unpack_from("<II", self.d, raiz + l_dest)
                    inicio = self.desplazamiento(drva)
                    salida[tipo][nombre] = self.d[inicio:inicio + dtam]
                    break
        return salida


def alinear(n):
    return (n + 3) & ~3


def version(bloque):
    """The StringFileInfo strings and the fixed file and product versions."""
    textos, fijas = {}, {}

    def leer(off, fin, camino):
        while off < fin:
            largo, largo_valor, tipo = struct.unpack_from("<HHH", bloque, off)
            if largo == 0:
                break
            k = off + 6
            e = k
            while bloque[e:e + 2] != b"\0\0":
                e += 2
            clave = bloque[k:e].decode("utf-16-le")
            valor = alinear(e + 2)
            if clave == "VS_VERSION_INFO" and largo_valor:
                f = struct.unpack_from("<13I", bloque, valor)
                fijas["FileVersion"] = "%d.%d.%d.%d" % (f[2] >> 16, f[2] & 0xFFFF, f[3] >> 16, f[3] & 0xFFFF)
                fijas["ProductVersion"] = "%d.%d.%d.%d" % (f[4] >> 16, f[4] & 0xFFFF, f[5] >> 16, f[5] & 0xFFFF)
            if len(camino) == 3 and camino[1] == "StringFileInfo":
                texto = bloque[valor:valor + 2 * largo_valor].decode("utf-16-le").rstrip("\0")
                textos[clave] = texto
            else:
                hijos = alinear(valor + (largo_valor * (2 if tipo == 1 else 1)))
                leer(hijos, off + largo, camino + [clave])
            off = alinear(off + largo)

    leer(0, len(bloque), [])
    return textos, fijas


def main():
    with open(sys.argv[1], "rb") as f:
        pe = PE(f.read())
    rec = pe.recursos()
    grupos = []
    for nombre, datos in sorted(rec.get(RT_GROUP_ICON, {}).items()):
        cuenta = struct.unpack_from("<H", datos, 4)[0]
        lados = [datos[6 + 14 * i] or 256 for i in range(cuenta)]
        grupos.append(sorted(lados))
    textos, fijas = version(next(iter(rec.get(RT_VERSION, {}).values()), b""))
    print(json.dumps({
        "maquina": hex(pe.maquina),
        "pe32plus": pe.magia == 0x20B,
        "subsistema": {2: "gui", 3: "consola"}.get(pe.subsistema, pe.subsistema),
        "dlls": sorted(d.lower() for d in pe.dlls()),
        "version": textos,
        "versionFija": fijas,
        "gruposIconos": grupos,
        "iconos": len(rec.get(RT_ICON, {})),
    }, ensure_ascii=False, indent=1))


if __name__ == "__main__":
    main()
