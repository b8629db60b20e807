// The programs on a real Windows console, which the test shares with them:
// its code pages and mode while a program runs and after it has ended by 99
// or by the end of its input, and stored control bytes on its screen. Run where the test has a console (under Wine:
// started on a pseudo-terminal, see CMakeLists.txt); elsewhere it is skipped.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"

using namespace ayuda;

namespace {

constexpr unsigned kSecuencias = 0x0004;  // the console's virtual terminal sequences

HANDLE heredable(const char *nombre, DWORD acceso) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileA(nombre, acceso, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
}

// Types a line at the console, as keys.
void teclear(HANDLE entrada, const std::string &linea) {
  std::vector<INPUT_RECORD> teclas;
  for (char c : linea + "\r") {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = TRUE;
    r.Event.KeyEvent.wRepeatCount = 1;
    r.Event.KeyEvent.wVirtualKeyCode = c == '\r' ? VK_RETURN : static_cast<WORD>(c);
    r.Event.KeyEvent.uChar.AsciiChar = c;
    teclas.push_back(r);
    r.Event.KeyEvent.bKeyDown = FALSE;
    teclas.push_back(r);
  }
  DWORD n = 0;
  WriteConsoleInputA(entrada, teclas.data(), static_cast<DWORD>(teclas.size()), &n);
}

struct Paginas {
  unsigned entrada, salida;
  bool operator==(const Paginas &) const = default;
};
Paginas paginas() { return {GetConsoleCP(), GetConsoleOutputCP()}; }
std::ostream &operator<<(std::ostream &os, const Paginas &p) { return os << p.entrada << "/" << p.salida; }

class ConsolaWindows : public testing::Test {
 protected:
  void SetUp() override {
    entrada_ = heredable("CONIN$", GENERIC_READ | GENERIC_WRITE);
    salida_ = heredable("CONOUT$", GENERIC_READ | GENERIC_WRITE);
    DWORD modo;
    // Where the test was started on a terminal on purpose, a missing console
    // is a failure, not a skip.
    if (!GetConsoleMode(salida_, &modo)) {
      if (std::getenv("REGISTROS_CONSOLA") != nullptr) FAIL() << "no console, though one was made";
      GTEST_SKIP() << "no console here";
    }
    antes_ = paginas();
    modo_antes_ = modo;
    poner_850_437();
  }
  // The console as the programs must leave it: pages 850 and 437, escapes on.
  void poner_850_437() {
    SetConsoleCP(850);
    SetConsoleOutputCP(437);
    SetConsoleMode(salida_, modo_antes_ | kSecuencias);
  }
  void TearDown() override {
    if (antes_.salida != 0) {
      SetConsoleCP(antes_.entrada);
      SetConsoleOutputCP(antes_.salida);
      SetConsoleMode(salida_, modo_antes_);
    }
    CloseHandle(entrada_);
    CloseHandle(salida_);
  }
  // Starts the program in dir with the given standard streams (standard
  // error on the console).
  PROCESS_INFORMATION iniciar(HANDLE in, HANDLE out, const std::string &programa = CLIENTES_RELATIVO) {
    IniciadoWin p = iniciar_win(programa, {}, dir_.ruta(), in, out, salida_);
    PROCESS_INFORMATION pi{};
    pi.hProcess = p.proceso;
    pi.hThread = p.hilo;
    return pi;
  }
  DWORD terminar(PROCESS_INFORMATION pi) {
    DWORD codigo = 259;
    if (WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &codigo);
    else TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return codigo;
  }
  DirTemp dir_;
  HANDLE entrada_ = INVALID_HANDLE_VALUE, salida_ = INVALID_HANDLE_VALUE;
  unsigned modo() {
    DWORD m = 0;
    GetConsoleMode(salida_, &m);
    return m;
  }
  Paginas antes_{0, 0};
  DWORD modo_antes_ = 0;
};

// Each program, ended by 99 typed at its console and by the end of an input
// piped to it (a console's own input has no end a program sees: Ctrl+Z comes
// in as a byte), keeps the console on 28591 without escapes while it runs
// (the input page only when its input is the console) and puts back the
// console's pages and mode when it ends.
TEST_F(ConsolaWindows, EachProgramPutsTheConsoleBackWhenItEndsBy99OrByTheEndOfItsInput) {
  for (const std::string &programa : {std::string(CLIENTES_RELATIVO), std::string(CLIENTES_HASH),
                                      std::string(REGISTRO_GENERICO)}) {
    for (bool por_99 : {true, false}) {
      SCOPED_TRACE(programa + (por_99 ? ", 99 typed" : ", end of piped input"));
      poner_850_437();  // whatever the case before left
      HANDLE in_r = entrada_, in_w = nullptr;
      if (!por_99) {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        ASSERT_TRUE(CreatePipe(&in_r, &in_w, &sa, 0));
        SetHandleInformation(in_w, HANDLE_FLAG_INHERIT, 0);
      }
      PROCESS_INFORMATION pi = iniciar(in_r, salida_, programa);
      if (!por_99) CloseHandle(in_r);
      const Paginas esperadas{por_99 ? 28591u : 850u, 28591u};
      Paginas durante{0, 0};
      unsigned modo_durante = kSecuencias;
      for (int i = 0; i < 300 && (durante != esperadas || (modo_durante & kSecuencias) != 0); i++) {
        Sleep(100);
        durante = paginas();
        modo_durante = modo();
      }
      if (por_99) {
        teclear(entrada_, "99");
      } else {
        CloseHandle(in_w);
      }
      EXPECT_EQ(terminar(pi), 0u);
      EXPECT_EQ(durante, esperadas);
      EXPECT_EQ(modo_durante & kSecuencias, 0u);
      EXPECT_EQ(paginas(), (Paginas{850, 437}));
      EXPECT_NE(modo() & kSecuencias, 0u);
    }
  }
}

// What the console shows, its scrolled-off lines included, one string.
std::string pantalla_de(HANDLE salida) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(salida, &info)) return "";
  std::string s(static_cast<std::size_t>(info.dwSize.X) * info.dwSize.Y, ' ');
  DWORD n = 0;
  ReadConsoleOutputCharacterA(salida, s.data(), static_cast<DWORD>(s.size()), COORD{0, 0}, &n);
  s.resize(n);
  return s;
}

// A backspace, carriage return, bell and tab stored in a surname would act on
// the console; it shows each as '?'. The file stays as it was.
TEST_F(ConsolaWindows, StoredControlBytesShowAsQuestionMarksOnTheConsole) {
  std::string ape = "Ab\x08" "Cd\rEf\x07Gh\tIj";
  std::string slot = "1" + ape + std::string(30 - ape.size(), '\0') + "Ana" + std::string(27, '\0') + entero32(1);
  std::string datos = slot + std::string(999u * 65, '\0');
  escribir_archivo(dir_ / "datos.dat", datos);
  PROCESS_INFORMATION pi = iniciar(entrada_, salida_);
  teclear(entrada_, "4");
  teclear(entrada_, "99");
  EXPECT_EQ(terminar(pi), 0u);
  std::string visto = pantalla_de(salida_);
  EXPECT_NE(visto.find("Ab?Cd?Ef?Gh?Ij"), std::string::npos) << visto;
  EXPECT_NE(visto.find("Ana"), std::string::npos);
  EXPECT_TRUE(mismo_archivo(dir_ / "datos.dat", datos, 65));
}

TEST_F(ConsolaWindows, RedirectedStreamsLeaveTheConsoleAlone) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE in_r, in_w, out_r, out_w;
  ASSERT_TRUE(CreatePipe(&in_r, &in_w, &sa, 0) && CreatePipe(&out_r, &out_w, &sa, 0));
  SetHandleInformation(in_w, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(out_r, HANDLE_FLAG_INHERIT, 0);
  PROCESS_INFORMATION pi = iniciar(in_r, out_w);
  CloseHandle(in_r);
  CloseHandle(out_w);
  // Once the menu's prompt has come, the program waits at it.
  std::string salida;
  char bloque[512];
  DWORD n;
  while (salida.find("Ingrese su Opcion:") == std::string::npos && ReadFile(out_r, bloque, sizeof bloque, &n, nullptr) &&
         n > 0)
    salida.append(bloque, n);
  Paginas durante = paginas();
  unsigned modo_durante = modo();
  WriteFile(in_w, "99\n", 3, &n, nullptr);
  CloseHandle(in_w);
  while (ReadFile(out_r, bloque, sizeof bloque, &n, nullptr) && n > 0) salida.append(bloque, n);
  CloseHandle(out_r);
  EXPECT_EQ(terminar(pi), 0u);
  EXPECT_NE(salida.find("Ingrese su Opcion:"), std::string::npos);
  EXPECT_EQ(durante, (Paginas{850, 437}));
  EXPECT_NE(modo_durante & kSecuencias, 0u);
  EXPECT_EQ(paginas(), (Paginas{850, 437}));
}

}  // namespace
#endif
