#!/usr/bin/env python3
"""libmorqa called from Python ctypes in a process whose standard output is a
pipe: the library's lines and Python's own prints must come out in the order
of the calls. Usage: morqa_ctypes.py PATH_TO_LIBMORQA"""
import ctypes
import os
import subprocess
import sys

# (what the child does, the line it writes): Python prints and library calls
# interleaved, with two library calls in a row.
PASOS = [
    ("print", "python antes"),
    ("funcion11", "ejecute funcion11 !!!"),
    ("print", "python entre"),
    ("funcion22", "ejecute funcion22 !!!"),
    ("funcion12", "ejecute funcion12 !!!"),
    ("print", "python despues"),
    ("funcion21", "ejecute funcion21 !!!"),
]


def hijo(ruta):
    lib = ctypes.CDLL(ruta)
    for paso, texto in PASOS:
        if paso == "print":
            # Python's own stream is flushed here; the library must flush its own.
            print(texto, flush=True)
        else:
            getattr(lib, paso)()


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--hijo":
        hijo(sys.argv[2])
        return 0
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    # An unbuffered Python (PYTHONUNBUFFERED, -u) also makes the C library's
    # stdout unbuffered, which would hide a missing flush: the child runs with
    # the ordinary buffering of a process writing to a pipe.
    entorno = {k: v for k, v in os.environ.items() if k != "PYTHONUNBUFFERED"}
    r = subprocess.run([sys.executable, __file__, "--hijo", sys.argv[1]], env=entorno,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60, check=False)
    esperado = "".join(texto + "\n" for _, texto in PASOS).encode()
    if r.returncode != 0 or r.stdout != esperado:
        print("status %d\nexpected:\n%s\ngot:\n%s\nstderr:\n%s" % (
            r.returncode, esperado.decode(), r.stdout.decode(errors="replace"),
            r.stderr.decode(errors="replace")), file=sys.stderr)
        return 1
    print("libmorqa lines and Python prints in call order through a pipe")
    return 0


if __name__ == "__main__":
    sys.exit(main())
