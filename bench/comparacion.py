#!/usr/bin/env python3
# Times each register program's Altas y Modificaciones beside the same
# dialogue over three other engines (bench/almacen_*.cpp): the plain
# pread/pwrite floor on the program's own file, GDBM and SQLite in WAL mode.
# Every session is a whole process started on a scripted standard input
# (standard output to /dev/null) in a fresh copy of a folder prepared for it
# (untimed); the runs alternate, program by program and engine by engine in a
# rotating order, and each cell is the median of the rounds' wall times (CPU:
# user + system of the process). Usage:
#   python3 bench/comparacion.py [--rondas R] [--operaciones 1000,10000,100000] [BUILD_DIR]
# (BUILD_DIR: a Release build, made with the release preset when not given).
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# "piso" takes a lock per confirmation and reads its slots again under it;
# "piso-op" holds one lock for the whole operation, as the programs did before.
MOTORES = ["programa", "piso", "piso-op", "gdbm", "sqlite"]


def numeros(n, formato):
    return "".join(formato(i) for i in range(n))


# Each program: its binary, its stand-ins' suffix, the untimed preparation of
# its folder (the engines' own Crear), and the timed script of n operations:
# the first ones enter records into free slots (codes), the rest change them.
PROGRAMAS = {
    "clientes_relativo": {
        "sufijo": "relativo",
        "preparar": "1\nS\n99\n",
        "guion": lambda n: "2\n" + numeros(n, lambda i: "%d\n%d\nApellido %d\nNombre\nS\n" % (i % 1000, i % 9999 + 1, i))
        + "-1\n99\n",
    },
    "clientes_hash": {
        "sufijo": "hash",
        "preparar": "1\nS\n99\n",
        "guion": lambda n: "2\n" + numeros(n, lambda i: "%d\nApellido %d\nNombre\nS\n" % (i % 10000, i)) + "-1\n99\n",
    },
    "registro_generico": {
        "sufijo": "generico",
        "preparar": "1\nS\nNombre\n30\nApellido\n30\nEdad\n3\n-1\n99\n",
        "preparar_motor": "1\nS\n99\n",
        "guion": lambda n: "2\n" + numeros(n, lambda i: "%d\nNombre %d\nApellido\n42\nS\n" % (i % 1000, i)) + "-1\n99\n",
    },
}


def binario(build, programa, motor):
    if motor == "programa":
        return os.path.join(build, programa)
    if motor == "piso-op":
        motor = "piso"
    return os.path.join(build, "bench", "comparacion_%s_%s" % (motor, PROGRAMAS[programa]["sufijo"]))


def ejecutar(orden, carpeta, entrada, motor=None):
    """Runs one session; gives (wall seconds, CPU seconds). Stops on failure."""
    entorno = dict(os.environ)
    entorno.pop("COMPARACION_CERROJO", None)
    if motor == "piso-op":
        entorno["COMPARACION_CERROJO"] = "operacion"
    with open(entrada, "rb") as e, tempfile.TemporaryFile() as errores:
        inicio = time.perf_counter()
        p = subprocess.Popen([orden], cwd=carpeta, stdin=e, stdout=subprocess.DEVNULL, stderr=errores, env=entorno)
        _, estado, uso = os.wait4(p.pid, 0)
        pared = time.perf_counter() - inicio
        p.returncode = os.waitstatus_to_exitcode(estado)
        errores.seek(0)
        texto = errores.read()
    if p.returncode != 0 or texto:
        sys.exit("%s ended with status %d: %s" % (orden, p.returncode, texto.decode("latin-1")))
    return pared, uso.ru_utime + uso.ru_stime


def preparar(build, trabajo):
    """One folder per program and engine, as each session starts from."""
    hechas = {}
    for programa, datos in PROGRAMAS.items():
        for motor in MOTORES:
            carpeta = os.path.join(trabajo, "inicio", programa, motor)
            os.makedirs(carpeta)
            guion = os.path.join(trabajo, "preparar")
            # The floor works on the program's own new file.
            propio = motor in ("programa", "piso", "piso-op")
            orden = binario(build, programa, "programa" if propio else motor)
            texto = datos["preparar"] if propio else datos.get("preparar_motor", datos["preparar"])
            with open(guion, "w", encoding="latin-1") as g:
                g.write(texto)
            ejecutar(orden, carpeta, guion)
            hechas[programa, motor] = carpeta
    return hechas


def comprobar_archivos(programa, carpetas):
    """The floor's file must be byte for byte the program's."""
    archivo = {"clientes_relativo": "datos.dat", "clientes_hash": "datos2.dat", "registro_generico": "datos3.dat"}
    with open(os.path.join(carpetas["programa"], archivo[programa]), "rb") as f:
        propio = f.read()
    for piso in ("piso", "piso-op"):
        with open(os.path.join(carpetas[piso], archivo[programa]), "rb") as f:
            if f.read() != propio:
                sys.exit("%s: the floor's %s differs from the program's" % (programa, archivo[programa]))


def medir(build, trabajo, operaciones, rondas):
    inicio = preparar(build, trabajo)
    tiempos = {}  # (programa, n, motor) -> [(pared, cpu)]
    vuelta = 0
    for n in operaciones:
        guiones = {}
        for programa, datos in PROGRAMAS.items():
            guiones[programa] = os.path.join(trabajo, "%s-%d" % (programa, n))
            with open(guiones[programa], "w", encoding="latin-1") as g:
                g.write(datos["guion"](n))
        for ronda in range(rondas):
            for programa in PROGRAMAS:
                orden = MOTORES[vuelta % len(MOTORES):] + MOTORES[:vuelta % len(MOTORES)]
                vuelta += 1
                carpetas = {}
                for motor in orden:
                    carpeta = os.path.join(trabajo, "sesion", motor)
                    shutil.rmtree(carpeta, ignore_errors=True)
                    shutil.copytree(inicio[programa, motor], carpeta)
                    carpetas[motor] = carpeta
                    t = ejecutar(binario(build, programa, motor), carpeta, guiones[programa], motor)
                    tiempos.setdefault((programa, n, motor), []).append(t)
                if ronda == 0:
                    comprobar_archivos(programa, carpetas)
            print("n=%d round %d/%d done" % (n, ronda + 1, rondas), file=sys.stderr, flush=True)
    return tiempos


def tabla(tiempos, operaciones, rondas):
    print("Median of %d alternated runs; whole-process wall time in ms (CPU: user + system)." % rondas)
    print()
    print("| Program | Operations | program | floor | floor, lock per operation | GDBM | SQLite WAL "
          "| program / floor | program / faster engine |")
    print("|---|---|---|---|---|---|---|---|---|")
    for programa in PROGRAMAS:
        for n in operaciones:
            med = {}
            celdas = []
            for motor in MOTORES:
                muestras = tiempos[programa, n, motor]
                pared = statistics.median(t[0] for t in muestras) * 1000
                cpu = statistics.median(t[1] for t in muestras) * 1000
                med[motor] = pared
                celdas.append("%.1f (%.1f)" % (pared, cpu))
            motor = min(med["gdbm"], med["sqlite"])
            print("| `%s` | %d | %s | %.2f | %.2f |" % (programa, n, " | ".join(celdas), med["programa"] / med["piso"],
                                                       med["programa"] / motor))


def main():
    a = argparse.ArgumentParser(description=__doc__)
    a.add_argument("build", nargs="?")
    a.add_argument("--rondas", type=int, default=7)
    a.add_argument("--operaciones", default="1000,10000,100000")
    a.add_argument("--trabajo", help="folder for the sessions' files (default: a new one under the build)")
    args = a.parse_args()
    build = args.build and os.path.abspath(args.build)
    if build is None:
        build = os.path.join(RAIZ, "build-release")
        subprocess.run(["cmake", "--preset", "release"], cwd=RAIZ, check=True, stdout=subprocess.DEVNULL)
    objetivos = list(PROGRAMAS) + [os.path.basename(binario(build, p, m)) for p in PROGRAMAS for m in MOTORES[1:]]
    subprocess.run(["cmake", "--build", build, "--target"] + objetivos, check=True, stdout=subprocess.DEVNULL)
    operaciones = [int(x) for x in args.operaciones.split(",")]
    trabajo = tempfile.mkdtemp(prefix="comparacion-", dir=args.trabajo or build)
    try:
        tabla(medir(build, trabajo, operaciones, args.rondas), operaciones, args.rondas)
    finally:
        shutil.rmtree(trabajo)


if __name__ == "__main__":
    main()
