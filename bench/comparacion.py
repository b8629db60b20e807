#!/usr/bin/env python3
# Times each register program's Altas y Modificaciones beside the same
# dialogue over other engines (bench/almacen_*.cpp): the plain pread/pwrite
# floor on the program's own file, GDBM, SQLite and LMDB, each where it was
# built (bench/motores.txt in the build). Two groups, each in one run: with
# syncs off (the programs with REGISTROS_SINCRONO=no, the engines without
# syncing a confirmation) at every size, and with syncs on (the programs as
# they are by default, each engine at its durable setting) at the durable
# sizes. Every session is a whole process started on a scripted standard
# input (standard output to /dev/null) in a fresh copy of a folder prepared
# for it (untimed); the runs alternate, program by program and engine by
# engine in a rotating order, and each cell is the median of the rounds' wall
# times (CPU: user + system of the process), divided by the changes the
# session confirms (startup included). Where strace is found, one more run of
# each cell at the counted sizes (1,000 and 10,000 changes: strace makes the
# largest run minutes long, and the calls per change are the same) under
# strace -f -c counts its system calls: syncs (fsync, fdatasync, msync) and
# all calls, per change. Last, the import of 10,000
# rows into a new hashed file by `registros importar` beside a Python csv loop
# into dbm.gnu and `sqlite3 .import`, where those are installed. Usage:
#   python3 bench/comparacion.py [--rondas R] [--operaciones 1000,10000,100000]
#       [--rondas-sincronas R] [--sincronas 10000] [--trazas 1000,10000]
#       [--filas 10000] [--sin-strace] [--sin-construir] [BUILD_DIR]
# (BUILD_DIR: a Release build, made with the release preset when not given;
# --sin-construir takes it as it is).
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Each contender: its name, its label in the tables, what runs it ("programa"
# the program itself, otherwise the engine of its stand-in), the environment
# it runs (and its store is made) with, and its group: "sin" with syncs off,
# "con" with syncs on. "piso" takes a lock per confirmation and reads its
# slots again under it; "piso-op" holds one lock for the whole operation, as
# the programs did before.
CONTENDIENTES = [
    ("programa", "program, syncs off", "programa", {"REGISTROS_SINCRONO": "no"}, "sin"),
    ("piso", "floor", "piso", {}, "sin"),
    ("piso-op", "floor, lock per operation", "piso", {"COMPARACION_CERROJO": "operacion"}, "sin"),
    ("gdbm", "GDBM", "gdbm", {}, "sin"),
    ("sqlite", "SQLite WAL, synchronous=NORMAL", "sqlite", {}, "sin"),
    ("lmdb", "LMDB, MDB_NOSYNC", "lmdb", {}, "sin"),
    ("programa-sync", "program, syncs on", "programa", {}, "con"),
    ("piso-sync", "floor, fdatasync per write", "piso", {"COMPARACION_MODO": "sincrono"}, "con"),
    ("gdbm-sync", "GDBM_SYNC, gdbm_sync per store", "gdbm", {"COMPARACION_MODO": "sincrono"}, "con"),
    ("sqlite-full", "SQLite WAL, synchronous=FULL", "sqlite", {"COMPARACION_MODO": "sincrono"}, "con"),
    ("sqlite-diario", "SQLite rollback journal, synchronous=FULL", "sqlite", {"COMPARACION_MODO": "diario"}, "con"),
    ("lmdb-sync", "LMDB, synced commits", "lmdb", {"COMPARACION_MODO": "sincrono"}, "con"),
]
# What the contenders' environment may hold from outside, cleared for each run.
VARIABLES = ("REGISTROS_SINCRONO", "COMPARACION_MODO", "COMPARACION_CERROJO")
SYNCS = ("fsync", "fdatasync", "msync")


def numeros(n, formato):
    return "".join(formato(i) for i in range(n))


# Each program: its binary, its stand-ins' suffix, its data file, the untimed
# preparation of its folder (the engines' own Crear), and the timed script of
# n confirmed changes: the first ones enter records into free slots (codes),
# the rest change them.
PROGRAMAS = {
    "clientes_relativo": {
        "sufijo": "relativo",
        "archivo": "datos.dat",
        "preparar": "1\nS\n99\n",
        "guion": lambda n: "2\n" + numeros(n, lambda i: "%d\n%d\nApellido %d\nNombre\nS\n" % (i % 1000, i % 9999 + 1, i))
        + "-1\n99\n",
    },
    "clientes_hash": {
        "sufijo": "hash",
        "archivo": "datos2.dat",
        "preparar": "1\nS\n99\n",
        "guion": lambda n: "2\n" + numeros(n, lambda i: "%d\nApellido %d\nNombre\nS\n" % (i % 10000, i)) + "-1\n99\n",
    },
    "registro_generico": {
        "sufijo": "generico",
        "archivo": "datos3.dat",
        "preparar": "1\nS\nNombre\n30\nApellido\n30\nEdad\n3\n-1\n99\n",
        "preparar_motor": "1\nS\n99\n",
        "guion": lambda n: "2\n" + numeros(n, lambda i: "%d\nNombre %d\nApellido\n42\nS\n" % (i % 1000, i)) + "-1\n99\n",
    },
}


def binario(build, programa, motor):
    if motor == "programa":
        return os.path.join(build, programa)
    return os.path.join(build, "bench", "comparacion_%s_%s" % (motor, PROGRAMAS[programa]["sufijo"]))


def entorno_de(variables):
    entorno = dict(os.environ)
    for v in VARIABLES:
        entorno.pop(v, None)
    entorno.update(variables)
    return entorno


def ejecutar(orden, carpeta, entrada, variables, envoltorio=()):
    """Runs one session; gives (wall seconds, CPU seconds). Stops on failure."""
    with open(entrada, "rb") as e, tempfile.TemporaryFile() as errores:
        inicio = time.perf_counter()
        p = subprocess.Popen(list(envoltorio) + orden, cwd=carpeta, stdin=e, stdout=subprocess.DEVNULL, stderr=errores,
                             env=entorno_de(variables))
        _, estado, uso = os.wait4(p.pid, 0)
        pared = time.perf_counter() - inicio
        p.returncode = os.waitstatus_to_exitcode(estado)
        errores.seek(0)
        texto = errores.read()
    if p.returncode != 0 or texto:
        sys.exit("%s ended with status %d: %s" % (" ".join(orden), p.returncode, texto.decode("latin-1")))
    return pared, uso.ru_utime + uso.ru_stime


def contar(orden, carpeta, entrada, variables, trabajo):
    """One run under strace -f -c: gives (syncs, all system calls)."""
    cuenta = os.path.join(trabajo, "cuenta")
    ejecutar(orden, carpeta, entrada, variables, ["strace", "-f", "-c", "-o", cuenta])
    syncs = total = 0
    with open(cuenta) as f:
        for linea in f:
            campos = linea.split()
            # % time, seconds, usecs/call, calls, [errors,] the call's name.
            if len(campos) >= 5 and campos[0][0].isdigit():
                if campos[-1] == "total":
                    total = int(campos[3])
                elif campos[-1] in SYNCS:
                    syncs += int(campos[3])
    return syncs, total


def preparar(build, trabajo, contendientes):
    """One folder per program and contender, as each session starts from."""
    hechas = {}
    guion = os.path.join(trabajo, "preparar")
    for programa, datos in PROGRAMAS.items():
        for nombre, _, motor, variables, _ in contendientes:
            carpeta = os.path.join(trabajo, "inicio", programa, nombre)
            os.makedirs(carpeta)
            # The floor works on the program's own new file.
            propio = motor in ("programa", "piso")
            orden = binario(build, programa, "programa" if propio else motor)
            texto = datos["preparar"] if propio else datos.get("preparar_motor", datos["preparar"])
            with open(guion, "w", encoding="latin-1") as g:
                g.write(texto)
            ejecutar([orden], carpeta, guion, variables)
            hechas[programa, nombre] = carpeta
    return hechas


def comprobar_archivos(programa, carpetas):
    """The floor's file must be byte for byte the program's, in each group."""
    archivo = PROGRAMAS[programa]["archivo"]
    for propio, pisos in (("programa", ("piso", "piso-op")), ("programa-sync", ("piso-sync",))):
        if propio not in carpetas:
            continue
        with open(os.path.join(carpetas[propio], archivo), "rb") as f:
            bytes_propios = f.read()
        for piso in pisos:
            with open(os.path.join(carpetas[piso], archivo), "rb") as f:
                if f.read() != bytes_propios:
                    sys.exit("%s: the floor's %s differs from the program's" % (programa, archivo))


def sesion(trabajo, inicio, programa, nombre):
    carpeta = os.path.join(trabajo, "sesion", nombre)
    shutil.rmtree(carpeta, ignore_errors=True)
    shutil.copytree(inicio[programa, nombre], carpeta)
    return carpeta


def medir(build, trabajo, grupo, contendientes, operaciones, rondas, trazas):
    """Times every program and contender of one group at each size, and
    counts their calls at the sizes in trazas."""
    inicio = preparar(build, trabajo, contendientes)
    tiempos = {}  # (programa, n, nombre) -> [(pared, cpu)]
    cuentas = {}  # (programa, n, nombre) -> (syncs, calls)
    vuelta = 0
    for n in operaciones:
        guiones = {}
        for programa, datos in PROGRAMAS.items():
            guiones[programa] = os.path.join(trabajo, "%s-%d" % (programa, n))
            with open(guiones[programa], "w", encoding="latin-1") as g:
                g.write(datos["guion"](n))
        for ronda in range(rondas):
            for programa in PROGRAMAS:
                k = vuelta % len(contendientes)
                orden = contendientes[k:] + contendientes[:k]
                vuelta += 1
                carpetas = {}
                for nombre, _, motor, variables, _ in orden:
                    carpetas[nombre] = sesion(trabajo, inicio, programa, nombre)
                    t = ejecutar([binario(build, programa, motor)], carpetas[nombre], guiones[programa], variables)
                    tiempos.setdefault((programa, n, nombre), []).append(t)
                if ronda == 0:
                    comprobar_archivos(programa, carpetas)
            print("%s, n=%d: round %d/%d done" % (grupo, n, ronda + 1, rondas), file=sys.stderr, flush=True)
        if n in trazas:
            for programa in PROGRAMAS:
                for nombre, _, motor, variables, _ in contendientes:
                    carpeta = sesion(trabajo, inicio, programa, nombre)
                    cuentas[programa, n, nombre] = contar([binario(build, programa, motor)], carpeta,
                                                          guiones[programa], variables, trabajo)
            print("%s, n=%d: strace counts done" % (grupo, n), file=sys.stderr, flush=True)
    return tiempos, cuentas


def mediana(muestras, i):
    return statistics.median(t[i] for t in muestras)


def tabla(titulo, tiempos, cuentas, contendientes, operaciones, rondas):
    """Per program and size: each contender's time and calls per change, and
    the program's time over it; then the ratios alone, a column a program."""
    propio = contendientes[0][0]
    print("### %s" % titulo)
    print()
    print("Median of %d alternated runs; whole-process wall time per confirmed change in microseconds "
          "(CPU: user + system); syncs are fsync + fdatasync + msync, and all system calls, from strace -f -c "
          "where counted (- where not)." % rondas)
    print()
    print("| Program | Changes | contender | us per change (CPU) | program / contender | syncs per change "
          "| calls per change |")
    print("|---|---|---|---|---|---|---|")
    razones = {}
    for programa in PROGRAMAS:
        for n in operaciones:
            base = mediana(tiempos[programa, n, propio], 0)
            for nombre, etiqueta, _, _, _ in contendientes:
                muestras = tiempos[programa, n, nombre]
                pared = mediana(muestras, 0)
                razones[programa, n, nombre] = base / pared
                cuenta = cuentas.get((programa, n, nombre))
                llamadas = ("%.2f | %.1f" % (cuenta[0] / n, cuenta[1] / n)) if cuenta else "- | -"
                print("| `%s` | %d | %s | %.2f (%.2f) | %.2f | %s |" % (
                    programa, n, etiqueta, pared / n * 1e6, mediana(muestras, 1) / n * 1e6,
                    razones[programa, n, nombre], llamadas))
    print()
    for n in operaciones:
        print("Program time over contender time, at %d changes:" % n)
        print()
        print("| contender | " + " | ".join(p.split("_")[-1] for p in PROGRAMAS) + " |")
        print("|---" * (len(PROGRAMAS) + 1) + "|")
        for nombre, etiqueta, _, _, _ in contendientes[1:]:
            print("| %s | %s |" % (etiqueta, " | ".join("%.2f" % razones[p, n, nombre] for p in PROGRAMAS)))
        print()


def motores_hechos(build):
    with open(os.path.join(build, "bench", "motores.txt")) as f:
        return {linea.strip() for linea in f if linea.strip()}


def main():
    a = argparse.ArgumentParser(description=__doc__)
    a.add_argument("build", nargs="?")
    a.add_argument("--rondas", type=int, default=7, help="rounds with syncs off")
    a.add_argument("--operaciones", default="1000,10000,100000", help="sizes with syncs off")
    a.add_argument("--rondas-sincronas", type=int, default=3, help="rounds with syncs on")
    a.add_argument("--sincronas", default="10000", help="sizes with syncs on (empty: none)")
    a.add_argument("--filas", type=int, default=10000, help="rows of the import comparison (0: none)")
    a.add_argument("--trazas", default="1000,10000", help="sizes whose system calls strace counts")
    a.add_argument("--sin-strace", action="store_true", help="no strace counts")
    a.add_argument("--sin-construir", action="store_true", help="take BUILD_DIR as it is")
    a.add_argument("--trabajo", help="folder for the sessions' files (default: a new one under the build)")
    args = a.parse_args()
    build = args.build and os.path.abspath(args.build)
    if build is None:
        build = os.path.join(RAIZ, "build-release")
        if not args.sin_construir:
            subprocess.run(["cmake", "--preset", "release"], cwd=RAIZ, check=True, stdout=subprocess.DEVNULL)
    hechos = motores_hechos(build) | {"programa"}
    contendientes = [c for c in CONTENDIENTES if c[2] in hechos]
    for c in CONTENDIENTES:
        if c not in contendientes:
            print("left out (not built here): %s" % c[1], file=sys.stderr)
    objetivos = sorted({os.path.basename(binario(build, p, c[2])) for p in PROGRAMAS for c in contendientes}
                       | {"registros"})
    if not args.sin_construir:
        subprocess.run(["cmake", "--build", build, "--target"] + objetivos, check=True, stdout=subprocess.DEVNULL)
    trazar = not args.sin_strace and shutil.which("strace") is not None
    if not trazar:
        print("no strace counts: %s" % ("asked for" if args.sin_strace else "strace not found"), file=sys.stderr)
    trabajo = tempfile.mkdtemp(prefix="comparacion-", dir=args.trabajo or build)
    grupos = [
        ("sin", "With syncs off", [int(x) for x in args.operaciones.split(",") if x], args.rondas),
        ("con", "With syncs on", [int(x) for x in args.sincronas.split(",") if x], args.rondas_sincronas),
    ]
    try:
        for grupo, titulo, operaciones, rondas in grupos:
            de_grupo = [c for c in contendientes if c[4] == grupo]
            if not operaciones or not de_grupo:
                continue
            carpeta = os.path.join(trabajo, grupo)
            os.makedirs(carpeta)
            trazas = {int(x) for x in args.trazas.split(",") if x} if trazar else set()
            tiempos, cuentas = medir(build, carpeta, titulo, de_grupo, operaciones, rondas, trazas)
            tabla(titulo, tiempos, cuentas, de_grupo, operaciones, rondas)
        if args.filas > 0:
            importacion(build, os.path.join(trabajo, "importar"), args.filas, args.rondas, trazar)
    finally:
        shutil.rmtree(trabajo)


# The Python loop of the import comparison: every row of the CSV stored
# under its code, its names joined by a NUL byte, into a new dbm.gnu file.
CARGA_DBM = """
import csv, dbm.gnu, sys
with open(sys.argv[1], newline="", encoding="latin-1") as f, dbm.gnu.open(sys.argv[2], "n") as db:
    filas = csv.reader(f)
    next(filas)
    for codigo, apellido, nombre in filas:
        db[codigo.encode()] = (apellido + chr(0) + nombre).encode("latin-1")
"""


def python_con_gdbm():
    """A Python interpreter that has dbm.gnu (this one, or the system's), or None."""
    for python in (sys.executable, "/usr/bin/python3"):
        if python and os.path.exists(python) and subprocess.run(
                [python, "-c", "import dbm.gnu"], stderr=subprocess.DEVNULL).returncode == 0:
            return python
    return None


def importacion(build, trabajo, filas, rondas, trazar):
    """Times `registros importar` of `filas` rows into a new hashed file, with
    syncs off and on, beside a Python csv loop into dbm.gnu and `sqlite3
    .import` (one transaction for the whole file), where those are found."""
    os.makedirs(trabajo)
    csv = os.path.join(trabajo, "clientes.csv")
    with open(csv, "w", encoding="latin-1", newline="") as f:
        f.write("codigo,apellido,nombre\r\n")
        for i in range(filas):
            f.write("%d,Apellido %d,Nombre\r\n" % (i % 10000, i))
    registros = os.path.join(build, "registros")
    orden_registros = [registros, "importar", "datos2.dat", csv, "--crear"]
    contendientes = [
        ("registros importar, syncs off", orden_registros, {"REGISTROS_SINCRONO": "no"}),
        ("registros importar, syncs on", orden_registros, {}),
    ]
    python = python_con_gdbm()
    if python:
        contendientes.append(("Python csv loop into dbm.gnu", [python, "-c", CARGA_DBM, csv, "clientes.gdbm"], {}))
    else:
        print("left out: the Python csv loop (no Python with dbm.gnu; Debian: python3-gdbm)", file=sys.stderr)
    sqlite3 = shutil.which("sqlite3")
    if sqlite3:
        contendientes.append(("sqlite3 .import", [sqlite3, "clientes.sqlite", ".import --csv %s clientes" % csv], {}))
    else:
        print("left out: sqlite3 .import (no sqlite3 command; Debian: sqlite3)", file=sys.stderr)
    vacia = os.path.join(trabajo, "vacia")
    open(vacia, "w").close()
    tiempos = {}
    cuentas = {}
    for ronda in range(rondas):
        k = ronda % len(contendientes)
        for etiqueta, orden, variables in contendientes[k:] + contendientes[:k]:
            carpeta = os.path.join(trabajo, "sesion")
            shutil.rmtree(carpeta, ignore_errors=True)
            os.makedirs(carpeta)
            tiempos.setdefault(etiqueta, []).append(ejecutar(orden, carpeta, vacia, variables))
    if trazar:
        for etiqueta, orden, variables in contendientes:
            carpeta = os.path.join(trabajo, "sesion")
            shutil.rmtree(carpeta, ignore_errors=True)
            os.makedirs(carpeta)
            cuentas[etiqueta] = contar(orden, carpeta, vacia, variables, trabajo)
    print("import: done", file=sys.stderr, flush=True)
    print("### The import of %d rows into a new file" % filas)
    print()
    print("Median of %d alternated runs; whole-process wall time in ms (CPU: user + system); syncs and calls "
          "from strace -f -c." % rondas)
    print()
    print("| contender | ms (CPU) | importar, syncs off / contender | importar, syncs on / contender "
          "| syncs | system calls |")
    print("|---|---|---|---|---|---|")
    sin = mediana(tiempos[contendientes[0][0]], 0)
    con = mediana(tiempos[contendientes[1][0]], 0)
    for etiqueta, _, _ in contendientes:
        pared = mediana(tiempos[etiqueta], 0)
        cuenta = cuentas.get(etiqueta)
        print("| %s | %.1f (%.1f) | %.2f | %.2f | %s |" % (
            etiqueta, pared * 1000, mediana(tiempos[etiqueta], 1) * 1000, sin / pared, con / pared,
            "%d | %d" % cuenta if cuenta else "- | -"))
    print()


if __name__ == "__main__":
    main()
