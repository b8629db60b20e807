// The library demonstrations: libmorqa loaded with dlopen (its four functions,
// its exports and SONAME), usolib with its static library, and an installed
// tree.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ayuda.h"

using namespace ayuda;

namespace {

#ifdef REGISTROS_ESTATICO
// A macro and not a function, because GTEST_SKIP returns from the function it stands in: from a
// helper it would leave the test running. Checks placed before it in a test are still made.
#define SI_CARGA_DINAMICA() GTEST_SKIP() << "a statically linked build cannot dlopen the library"
#else
#define SI_CARGA_DINAMICA() (void)0
#endif

#ifdef _MSC_VER
#define popen _popen
#define pclose _pclose
#endif

// Runs a command through the shell and returns its standard output. A command that cannot be
// started gives an empty string, the exit status is dropped, and error text is included only if
// the command itself redirects it.
std::string salida_de(const std::string &orden) {
  std::string texto;
  std::FILE *p = popen(orden.c_str(), "r");
  if (p == nullptr) return texto;
  char bloque[4096];
  std::size_t n;
  while ((n = std::fread(bloque, 1, sizeof bloque, p)) > 0) texto.append(bloque, n);
  pclose(p);
  return texto;
}

using funcion = void (*)();

#ifdef _WIN32
void *cargar(const char *ruta) { return reinterpret_cast<void *>(LoadLibraryA(ruta_nativa(ruta).c_str())); }
funcion buscar(void *lib, const char *nombre) {
  return reinterpret_cast<funcion>(reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(lib), nombre)));
}
// MAKEINTRESOURCEA packs the number into the pointer argument, which makes GetProcAddress look up
// an ordinal instead of a name.
funcion por_ordinal(void *lib, int n) {
  return reinterpret_cast<funcion>(
      reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(lib), MAKEINTRESOURCEA(n))));
}
#else
// RTLD_NOW resolves the library's undefined functions at loading, so a missing one fails here and
// not at a later call. RTLD_LOCAL keeps its names out of the lookups of other libraries.
void *cargar(const char *ruta) { return dlopen(ruta, RTLD_NOW | RTLD_LOCAL); }
funcion buscar(void *lib, const char *nombre) { return reinterpret_cast<funcion>(dlsym(lib, nombre)); }
#endif

// The four exports, in ordinal order.
const char *const kExportes[] = {"funcion11", "funcion12", "funcion21", "funcion22"};

TEST(Morqa, EachFunctionWritesExactlyItsLineInAnyOrder) {
  SI_CARGA_DINAMICA();
  void *lib = cargar(MORQA);
  ASSERT_NE(lib, nullptr);
  // Neither in ordinal order nor without repeats: funcion22 comes first and last, so a function
  // that relied on an earlier call or worked only once would show.
  const char *nombres[] = {"funcion22", "funcion11", "funcion12", "funcion21", "funcion22"};
  Consola c("");
  std::string esperado;
  for (const char *nombre : nombres) {
    funcion f = buscar(lib, nombre);
    ASSERT_NE(f, nullptr) << nombre;
    f();
    esperado += std::string("ejecute ") + nombre + " !!!\n";
  }
  EXPECT_EQ(c.salida(), esperado);
  // A name that is not exported must give null, which also shows that the lookups above can fail.
  EXPECT_EQ(buscar(lib, "funcion13"), nullptr);
}

#ifdef _WIN32

TEST(Morqa, OrdinalsOneToFourAreTheFourFunctionsInOrder) {
  void *lib = cargar(MORQA);
  ASSERT_NE(lib, nullptr);
  Consola c("");
  std::string esperado;
  for (int n = 1; n <= 4; n++) {
    funcion f = por_ordinal(lib, n);
    ASSERT_NE(f, nullptr) << n;
    // Name and ordinal must lead to the same address. Ordinals start at 1 and the array at 0, so
    // ordinal 1 is compared with kExportes[0], funcion11.
    EXPECT_EQ(f, buscar(lib, kExportes[n - 1])) << n;
    f();
    esperado += std::string("ejecute ") + kExportes[n - 1] + " !!!\n";
  }
  EXPECT_EQ(c.salida(), esperado);
  EXPECT_EQ(por_ordinal(lib, 5), nullptr);
}

// The export directory and the headers as the loader mapped them.
TEST(Morqa, ExportTableHoldsTheFourNamesAsOrdinalsOneToFourAndNothingElse) {
  HMODULE m = static_cast<HMODULE>(cargar(MORQA));
  ASSERT_NE(m, nullptr);
  // A module handle is the address where the image is mapped, so the relative addresses in its
  // headers can be added to it directly. The import reader further down works on the file and has
  // to translate them.
  const auto *base = reinterpret_cast<const unsigned char *>(m);
  const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + reinterpret_cast<const IMAGE_DOS_HEADER *>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  ASSERT_NE(dir.VirtualAddress, 0u);
  const auto *exp = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + dir.VirtualAddress);
  EXPECT_STREQ(reinterpret_cast<const char *>(base + exp->Name), "libmorqa.dll");
  EXPECT_EQ(exp->Base, 1u);
  EXPECT_EQ(exp->NumberOfFunctions, 4u);  // no export by ordinal alone
  // Two parallel arrays: entry i of the first leads to a name, entry i of the second holds its
  // index in the function table. The ordinal is that index plus Base, so index 0 with Base 1 gives
  // ordinal 1.
  const auto *nombres = reinterpret_cast<const DWORD *>(base + exp->AddressOfNames);
  const auto *ordinales = reinterpret_cast<const WORD *>(base + exp->AddressOfNameOrdinals);
  std::map<std::string, DWORD> tabla;
  for (DWORD i = 0; i < exp->NumberOfNames; i++)
    tabla[reinterpret_cast<const char *>(base + nombres[i])] = exp->Base + ordinales[i];
  EXPECT_EQ(tabla, (std::map<std::string, DWORD>{{"funcion11", 1}, {"funcion12", 2}, {"funcion21", 3}, {"funcion22", 4}}));
  // The PE image version: major.minor of 1.0.1.
  EXPECT_EQ(nt->OptionalHeader.MajorImageVersion, 1);
  EXPECT_EQ(nt->OptionalHeader.MinorImageVersion, 0);
}

TEST(Morqa, VersionResourceCarriesOnePointZeroPointOneAndTheOriginalName) {
  const std::string ruta = ruta_nativa(MORQA);
  DWORD tam = GetFileVersionInfoSizeA(ruta.c_str(), nullptr);
  ASSERT_GT(tam, 0u);
  std::vector<char> datos(tam);
  ASSERT_TRUE(GetFileVersionInfoA(ruta.c_str(), 0, tam, datos.data()));
  void *valor = nullptr;
  UINT largo = 0;
  // The root block holds the binary version numbers. VerQueryValueA returns pointers into datos,
  // which must therefore outlive their use.
  ASSERT_TRUE(VerQueryValueA(datos.data(), "\\", &valor, &largo));
  const auto *fijo = static_cast<const VS_FIXEDFILEINFO *>(valor);
  // Each 32-bit value packs two 16-bit parts, the higher one first: 0x00010000 is 1 and 0. The two
  // halves together read 1.0.1.0.
  EXPECT_EQ(fijo->dwFileVersionMS, 0x00010000u);  // 1.0
  EXPECT_EQ(fijo->dwFileVersionLS, 0x00010000u);  // .1.0
  EXPECT_EQ(fijo->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fijo->dwProductVersionLS, 0x00010000u);
  ASSERT_TRUE(VerQueryValueA(datos.data(), "\\VarFileInfo\\Translation", &valor, &largo));
  ASSERT_GE(largo, 4u);
  const auto *idioma = static_cast<const WORD *>(valor);
  // Language and code page form the key of the string table used below: 0x0409 and 1252, which is
  // 0x04E4, give 040904E4.
  EXPECT_EQ(idioma[0], 0x0409);
  EXPECT_EQ(idioma[1], 1252);
  auto texto = [&](const char *clave) {
    std::string consulta = std::string("\\StringFileInfo\\040904E4\\") + clave;
    return VerQueryValueA(datos.data(), consulta.c_str(), &valor, &largo) ? std::string(static_cast<const char *>(valor))
                                                                          : std::string("(missing)");
  };
  EXPECT_EQ(texto("FileVersion"), "1.0.1");
  EXPECT_EQ(texto("ProductVersion"), "1.0.1");
  EXPECT_EQ(texto("OriginalFilename"), "libmorqa.so.1.0.1");
}
#endif

TEST(Morqa, ExportsExactlyTheFourFunctionsUnderItsSoname) {
  SOLO_POSIX();
  // --defined-only leaves out the symbols the library takes from others. With 2>&1 an error from
  // nm lands in the text and shows in the failure message.
  std::string simbolos = salida_de("nm -D --defined-only " MORQA " 2>&1");
  std::set<std::string> propios;
  std::size_t desde = 0;
  while (desde < simbolos.size()) {
    std::size_t fin = simbolos.find('\n', desde);
    std::string linea = simbolos.substr(desde, fin - desde);
    // A last line without a line end gives npos; the position then moves to the end of the text,
    // which ends the loop.
    desde = fin == std::string::npos ? simbolos.size() : fin + 1;
    // The symbol's name is what follows the last blank: a line ending in "T funcion11" gives
    // funcion11.
    std::size_t blanco = linea.rfind(' ');
    if (blanco != std::string::npos) propios.insert(linea.substr(blanco + 1));
  }
  EXPECT_EQ(propios, std::set<std::string>(std::begin(kExportes), std::end(kExportes))) << simbolos;
  std::string dinamica = salida_de("readelf -d " MORQA);
  EXPECT_NE(dinamica.find("Library soname: [libmorqa.so.1]"), std::string::npos) << dinamica;
}

// usolib writes through the C library's text stream: a Windows line end is
// CR LF there.
#ifdef _WIN32
const std::string kFinDeLinea = "\r\n";
#else
const std::string kFinDeLinea = "\n";
#endif

TEST(Usolib, WritesItsLineAndEndsWithStatusOne) {
  DirTemp d;
  Resultado r = ejecutar(USOLIB, d.ruta(), "");
  EXPECT_EQ(r.salida, "ejecute mensaje1() de libreria" + kFinDeLinea);
  EXPECT_EQ(r.errores, "");
  EXPECT_EQ(r.estado, 1);
#ifndef _WIN32
  // Whatever it needs at run time (nothing at all when linked statically),
  // none of it is the project's.
  std::string dinamica = salida_de("readelf -d " USOLIB);
  // The names are looked for in the whole dump, so a run-time search path that contains one fails
  // as well as a needed library.
  for (const char *propia : {"morqa", "milib", "consola", "relativo"})
    EXPECT_EQ(dinamica.find(propia), std::string::npos) << propia;
#endif
}

// The loader's failures carry the platform loader's reason after the name.
TEST(Cargador, SaysWhyALibraryOrANameFails) {
  SI_CARGA_DINAMICA();
  DirTemp d;
  Opciones op;
  op.argumentos = {d / "no_existe.so"};
  Resultado r = ejecutar(CARGADOR, d.ruta(), "", op);
  EXPECT_EQ(r.estado, 2);
  const std::string cargada = d / "no_existe.so no pudo ser cargada: ";
  // rfind with position 0 can match only at the start, so this checks that the message begins with
  // the name and the fixed text.
  ASSERT_EQ(r.errores.rfind(cargada, 0), 0u) << r.errores;
  EXPECT_GT(r.errores.size(), cargada.size() + 1) << "no reason: " << r.errores;

  // The names are handled one at a time: funcion11 runs before funcion13 is found missing, and
  // funcion12 after it is not run. Status 3 stands for a missing name, 2 for a library that does
  // not load.
  op.argumentos = {MORQA, "funcion11", "funcion13", "funcion12"};
  r = ejecutar(CARGADOR, d.ruta(), "", op);
  EXPECT_EQ(r.estado, 3);
  EXPECT_EQ(r.salida, "ejecute funcion11 !!!" + kFinDeLinea);
  const std::string encontrada = "funcion13 no encontrada: ";
  ASSERT_EQ(r.errores.rfind(encontrada, 0), 0u) << r.errores;
  EXPECT_GT(r.errores.size(), encontrada.size() + 1) << "no reason: " << r.errores;
#ifdef __GLIBC__
  // The wording is that of glibc's loader, so it is checked only there.
  EXPECT_NE(r.errores.find("undefined symbol: funcion13"), std::string::npos) << r.errores;
#endif
}

#ifdef _WIN32
// The DLL names in a PE file's import directory, read from the file itself.
std::vector<std::string> importa(const std::string &ruta) {
  std::string b = leer_archivo(ruta);
  // Returns a pointer to largo bytes at desde, or throws. Comparing with what is left after desde
  // avoids a sum that could wrap: with 100 bytes, 8 at 96 is refused because only 4 remain.
  auto en = [&](std::size_t desde, std::size_t largo) {
    if (desde > b.size() || largo > b.size() - desde) throw std::runtime_error("truncated PE file " + ruta);
    return b.data() + desde;
  };
  IMAGE_DOS_HEADER dos;
  // The headers are copied out because a structure at an arbitrary offset in the string may not be
  // aligned for direct access.
  std::memcpy(&dos, en(0, sizeof dos), sizeof dos);
  IMAGE_NT_HEADERS nt;
  std::memcpy(&nt, en(static_cast<std::size_t>(dos.e_lfanew), sizeof nt), sizeof nt);
  // The section table follows the optional header, whose length is taken from the file header
  // because it can vary.
  std::size_t secciones = static_cast<std::size_t>(dos.e_lfanew) + offsetof(IMAGE_NT_HEADERS, OptionalHeader) +
                          nt.FileHeader.SizeOfOptionalHeader;
  // Turns a relative address into a file offset through the section that holds it. With a section
  // at 0x2000 stored from 0x600 in the file, 0x2010 becomes 0x610.
  auto desplazamiento = [&](DWORD rva) -> std::size_t {
    for (WORD i = 0; i < nt.FileHeader.NumberOfSections; i++) {
      IMAGE_SECTION_HEADER s;
      std::memcpy(&s, en(secciones + i * sizeof s, sizeof s), sizeof s);
      if (rva >= s.VirtualAddress && rva < s.VirtualAddress + s.SizeOfRawData)
        return rva - s.VirtualAddress + s.PointerToRawData;
    }
    throw std::runtime_error("RVA outside every section in " + ruta);
  };
  std::vector<std::string> nombres;
  DWORD rva = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
  if (rva == 0) return nombres;
  // The descriptors have no count; one with a zero Name ends them. Should it be absent, en throws
  // once the reading leaves the file.
  for (std::size_t d = desplazamiento(rva);; d += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    IMAGE_IMPORT_DESCRIPTOR imp;
    std::memcpy(&imp, en(d, sizeof imp), sizeof imp);
    if (imp.Name == 0) break;
    std::string nombre = en(desplazamiento(imp.Name), 1);
    // DLL names are compared without regard to case on Windows, while the set in the test below is
    // in lower case. The unsigned char step is needed because tolower is undefined for negative
    // values.
    for (char &c : nombre) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    nombres.push_back(nombre);
  }
  return nombres;
}

// Linked with their C and C++ runtimes, the deliverables need no DLL beyond
// the system's: not libstdc++, libgcc or winpthread.
TEST(Windows, EveryDeliverableNeedsOnlySystemDlls) {
  // Besides these names, the check below accepts the prefix api-ms-win-, which marks the system's
  // API sets.
  const std::set<std::string> sistema = {"kernel32.dll", "msvcrt.dll", "ucrtbase.dll", "user32.dll", "advapi32.dll"};
  for (const char *entregable : {CLIENTES_RELATIVO, CLIENTES_HASH, REGISTRO_GENERICO, REGISTROS, USOLIB, MORQA}) {
    std::vector<std::string> dlls = importa(entregable);
    EXPECT_FALSE(dlls.empty()) << entregable;  // kernel32 at the least
    for (const std::string &dll : dlls)
      EXPECT_TRUE(sistema.count(dll) == 1 || dll.rfind("api-ms-win-", 0) == 0) << entregable << " needs " << dll;
  }
}
#endif

TEST(Instalacion, AnInstalledTreeWorks) {
  SOLO_POSIX();  // the install runs the host's cmake
  DirTemp prefijo;
  // The paths are quoted so that blanks in them survive the shell. Only standard output is
  // discarded; cmake's errors stay visible.
  std::string orden = std::string("\"") + CMAKE_COMMAND + "\" --install \"" + BINARIOS + "\" --prefix \"" +
                      prefijo.ruta() + "\" > /dev/null";
  ASSERT_EQ(std::system(orden.c_str()), 0);
  for (const char *archivo : {"bin/clientes_relativo", "bin/clientes_hash", "bin/registro_generico", "bin/registros",
                              "bin/usolib",
                              "lib/libmorqa.so.1.0.1", "lib/libmorqa.so.1", "lib/libmorqa.so",
                              "include/librelativo.h"})
    EXPECT_TRUE(existe(prefijo / archivo)) << archivo;
  // The installed program runs in an empty directory outside the prefix, so it cannot depend on
  // files beside it being in the working directory.
  DirTemp d;
  Resultado u = ejecutar(prefijo / "bin/usolib", d.ruta(), "");
  EXPECT_EQ(u.salida, "ejecute mensaje1() de libreria\n");
  EXPECT_EQ(u.estado, 1);
  // Placed here and not at the top, so that a static build still checks the installed files and
  // usolib.
  SI_CARGA_DINAMICA();
  Opciones op;
  // The library is opened by its unversioned name, and the functions must run in the order of the
  // arguments, not of their ordinals.
  op.argumentos = {prefijo / "lib/libmorqa.so", "funcion21", "funcion12"};
  Resultado c = ejecutar(CARGADOR, d.ruta(), "", op);
  EXPECT_EQ(c.salida, "ejecute funcion21 !!!\nejecute funcion12 !!!\n");
  EXPECT_EQ(c.estado, 0);
}

}  // namespace
