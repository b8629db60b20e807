// The line editor of a terminal's prompts over libedit: emacs keys, the
// cursor and editing keys, and a history of the lines typed at each prompt.
// libedit works in characters of the locale it runs under, so each reading
// runs under a locale of the terminal's character set, while the program
// keeps its "C" one.
#include <histedit.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "latin1.h"
#include "terminal.h"
#include "terminal_edicion.h"

namespace {

constexpr int kHistoria = 100;  // lines kept per prompt

EditLine *editor = nullptr;
std::FILE *flujos[3] = {};  // libedit's own streams, over copies of 0 and 1
locale_t locale_terminal = static_cast<locale_t>(0);
std::wstring prompt_actual;
std::map<std::string, HistoryW *> historias;  // by prompt, for the session

const wchar_t *dar_prompt(EditLine *) { return prompt_actual.c_str(); }

// A locale whose character set is the terminal's: the environment's own when
// it is one, else C.UTF-8 for a UTF-8 terminal. Null when none loads.
locale_t locale_de(bool utf8) {
  locale_t l = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (l != static_cast<locale_t>(0)) {
    const char *conjunto = nl_langinfo_l(CODESET, l);
    bool propio = utf8 ? std::strcmp(conjunto, "UTF-8") == 0 : !terminal_utf8(nullptr, conjunto);
    if (propio) return l;
    freelocale(l);
  }
  return utf8 ? newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0)) : static_cast<locale_t>(0);
}

HistoryW *historia_de(const std::string &prompt) {
  auto it = historias.find(prompt);
  if (it != historias.end()) return it->second;
  HistoryW *h = history_winit();
  if (h == nullptr) return nullptr;
  HistEventW e;
  history_w(h, &e, H_SETSIZE, kHistoria);
  history_w(h, &e, H_SETUNIQUE, 1);
  historias[prompt] = h;
  return h;
}

// The keys beside the emacs set that terminals send in more than one way.
void atar_teclas(EditLine *el) {
  const struct {
    const wchar_t *tecla, *orden;
  } atadas[] = {
      {L"\033[H", L"ed-move-to-beg"},     {L"\033OH", L"ed-move-to-beg"},  {L"\033[1~", L"ed-move-to-beg"},
      {L"\033[7~", L"ed-move-to-beg"},    {L"\033[F", L"ed-move-to-end"},  {L"\033OF", L"ed-move-to-end"},
      {L"\033[4~", L"ed-move-to-end"},    {L"\033[8~", L"ed-move-to-end"}, {L"\033[3~", L"ed-delete-next-char"},
      {L"^U", L"em-kill-line"},           {L"^K", L"ed-kill-line"},        {L"^A", L"ed-move-to-beg"},
      {L"^E", L"ed-move-to-end"},
  };
  for (const auto &a : atadas) el_wset(el, EL_BIND, a.tecla, a.orden, nullptr);
}

}  // namespace

bool edicion_disponible(void) { return true; }

bool edicion_abrir(bool utf8) {
  const char *term = std::getenv("TERM");
  if (term == nullptr || term[0] == '\0' || std::strcmp(term, "dumb") == 0) return false;
  locale_terminal = locale_de(utf8);
  if (locale_terminal == static_cast<locale_t>(0)) return false;
  // libedit reads and writes the terminal through streams of its own, over
  // copies of the descriptors so that closing them leaves the program's; its
  // complaints about a terminal type go nowhere, since the program's
  // standard error is the user's.
  int copia[2] = {dup(0), dup(1)};
  flujos[0] = copia[0] >= 0 ? fdopen(copia[0], "r") : nullptr;
  flujos[1] = copia[1] >= 0 ? fdopen(copia[1], "w") : nullptr;
  flujos[2] = std::fopen("/dev/null", "w");
  for (int i = 0; i < 2; i++)
    if (flujos[i] == nullptr && copia[i] >= 0) close(copia[i]);
  if (flujos[0] == nullptr || flujos[1] == nullptr || flujos[2] == nullptr) {
    edicion_cerrar();
    return false;
  }
  locale_t antes = uselocale(locale_terminal);
  editor = el_init("registros", flujos[0], flujos[1], flujos[2]);
  if (editor != nullptr) {
    el_wset(editor, EL_EDITOR, L"emacs");
    el_wset(editor, EL_SIGNAL, 1);
    el_wset(editor, EL_PROMPT, dar_prompt);
    atar_teclas(editor);
  }
  uselocale(antes);
  if (editor == nullptr) edicion_cerrar();
  return editor != nullptr;
}

void edicion_cerrar(void) {
  if (editor != nullptr) el_end(editor);
  editor = nullptr;
  for (auto &h : historias) history_wend(h.second);
  historias.clear();
  for (std::FILE *&f : flujos) {
    if (f != nullptr) std::fclose(f);
    f = nullptr;
  }
  if (locale_terminal != static_cast<locale_t>(0)) freelocale(locale_terminal);
  locale_terminal = static_cast<locale_t>(0);
}

Leida edicion_leer(const std::string &prompt, std::string *linea) {
  linea->clear();
  prompt_actual.clear();
  char visto[2];
  for (char c : prompt) {
    terminal_mostrar(&c, 1, visto, false);
    prompt_actual += static_cast<wchar_t>(static_cast<unsigned char>(visto[0]));
  }
  HistoryW *h = historia_de(prompt);
  if (h != nullptr) el_wset(editor, EL_HIST, history_w, h);
  locale_t antes = uselocale(locale_terminal);
  int n = 0;
  const wchar_t *leida = el_wgets(editor, &n);
  uselocale(antes);
  if (leida == nullptr) return n < 0 ? Leida::error : Leida::fin;
  std::wstring texto(leida, static_cast<std::size_t>(n));
  if (!texto.empty() && texto.back() == L'\n') texto.pop_back();
  if (h != nullptr && !texto.empty()) {
    HistEventW e;
    history_w(h, &e, H_ENTER, texto.c_str());
  }
  for (wchar_t c : texto) *linea += c >= 0 && c <= 0xFF ? static_cast<char>(c) : '?';
  SinSecuencias teclas;
  linea->resize(teclas.tomar(linea->data(), linea->size(), linea->data()));
  *linea += '\n';
  return Leida::linea;
}
