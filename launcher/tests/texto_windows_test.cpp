// The Windows command-line and path rules, checked on any platform.
#include "texto_windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tw = tormelin::windows;

namespace {

// Splits a command line the way CommandLineToArgvW does for the arguments
// after the program token: 2n backslashes + quote give n backslashes and
// toggle quoting, 2n+1 give n backslashes and a literal quote, other
// backslashes are literal, blanks outside quotes separate.
std::vector<std::string> partirArgumentos(const std::string& linea) {
  std::vector<std::string> salida;
  std::size_t i = 0;
  // program token: up to the closing quote, no escapes
  if (i < linea.size() && linea[i] == '"') {
    i = linea.find('"', 1) + 1;
  } else {
    while (i < linea.size() && linea[i] != ' ' && linea[i] != '\t') ++i;
  }
  while (true) {
    while (i < linea.size() && (linea[i] == ' ' || linea[i] == '\t')) ++i;
    if (i >= linea.size()) break;
    std::string actual;
    bool entreComillas = false;
    while (i < linea.size()) {
      char c = linea[i];
      if (!entreComillas && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        std::size_t barras = 0;
        while (i < linea.size() && linea[i] == '\\') ++barras, ++i;
        if (i < linea.size() && linea[i] == '"') {
          actual.append(barras / 2, '\\');
          if (barras % 2) {
            actual += '"';
            ++i;
          }
        } else {
          actual.append(barras, '\\');
        }
        continue;
      }
      if (c == '"') {
        entreComillas = !entreComillas;
        ++i;
        continue;
      }
      actual += c;
      ++i;
    }
    salida.push_back(actual);
  }
  return salida;
}

}  // namespace

TEST(CitarArgumento, FormasEsperadas) {
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"/F", "/F"},
      {"Tormelin-Store-Programa.exe", "Tormelin-Store-Programa.exe"},
      {"PID ne 4242", "\"PID ne 4242\""},
      {"", "\"\""},
      {"C:\\dir\\", "C:\\dir\\"},                    // no blank: backslashes stay as they are
      {"C:\\Mis datos\\", "\"C:\\Mis datos\\\\\""},  // trailing backslash doubled before the quote
      {"a\"b", "\"a\\\"b\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"a\\\\b c", "\"a\\\\b c\""},  // backslashes not before a quote are literal
      {"tab\there", "\"tab\there\""},
      {"--user-data-dir=C:\\Users\\Peña\\AppData\\Roaming\\TormelinStore\\Perfil",
       "--user-data-dir=C:\\Users\\Peña\\AppData\\Roaming\\TormelinStore\\Perfil"},
  };
  for (const auto& [entrada, esperado] : casos) {
    EXPECT_EQ(tw::citarArgumento(entrada), esperado) << entrada;
  }
}

TEST(LineaDeComandos, SeLeeIgualQueSeEscribio) {
  const std::vector<std::string> argumentos = {
      "--app=http://127.0.0.1:46123/",
      "--user-data-dir=C:\\Users\\José Núñez\\AppData\\Roaming\\TormelinStore\\Perfil",
      "--no-first-run",
      "",
      "PID ne 17",
      "fin con barra\\",
      "\\\\servidor\\compartido\\",
      "comilla \" en medio",
      "\\\"",
      "url.dll,FileProtocolHandler",
  };
  const std::string linea =
      tw::lineaDeComandos("C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe", argumentos);
  EXPECT_EQ(linea.rfind("\"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe\" ", 0), 0u);
  EXPECT_EQ(partirArgumentos(linea), argumentos);
}

TEST(LineaDeComandos, TaskkillLleva5ArgumentosConElFiltroEnUno) {
  const std::string linea = tw::lineaDeComandos(
      "C:\\Windows\\system32\\taskkill.exe", {"/F", "/IM", "Tormelin-Store-Programa.exe", "/FI", "PID ne 4242"});
  EXPECT_EQ(linea,
            "\"C:\\Windows\\system32\\taskkill.exe\" /F /IM Tormelin-Store-Programa.exe /FI \"PID ne 4242\"");
}

TEST(Rutas, UnirYLimpiar) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> casos = {
      {{"C:\\Users\\Ana\\AppData\\Roaming", "TormelinStore", "Perfil"},
       "C:\\Users\\Ana\\AppData\\Roaming\\TormelinStore\\Perfil"},
      {{"C:\\Users\\ANA~1\\AppData\\Local\\Temp\\", "TormelinStore", "Perfil"},
       "C:\\Users\\ANA~1\\AppData\\Local\\Temp\\TormelinStore\\Perfil"},
      {{"C:/Program Files/", "Microsoft", "Edge", "Application", "msedge.exe"},
       "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe"},
      {{"C:\\a\\\\b\\.\\c\\..\\d", "e"}, "C:\\a\\b\\d\\e"},
      {{"C:\\..\\x"}, "C:\\x"},
      {{"rel\\..\\..\\x"}, "..\\x"},
      {{"", "a", "", "b"}, "a\\b"},
      {{"", ""}, ""},
      {{"\\\\servidor\\datos\\perfiles", "TormelinStore"}, "\\\\servidor\\datos\\perfiles\\TormelinStore"},
      {{"\\\\servidor\\datos\\"}, "\\\\servidor\\datos\\"},
      {{"C:\\Users\\Peña\\Año"}, "C:\\Users\\Peña\\Año"},
      {{"C:\\"}, "C:\\"},
      {{"."}, "."},
  };
  for (const auto& [partes, esperado] : casos) {
    EXPECT_EQ(tw::unirRuta(partes), esperado) << esperado;
  }
}

TEST(Rutas, NombreArchivo) {
  EXPECT_EQ(tw::nombreArchivo("C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe"), "chrome.exe");
  EXPECT_EQ(tw::nombreArchivo("C:/x/msedge.exe"), "msedge.exe");
  EXPECT_EQ(tw::nombreArchivo("C:\\x\\Perfil\\"), "Perfil");
  EXPECT_EQ(tw::nombreArchivo("msedge.exe"), "msedge.exe");
  EXPECT_EQ(tw::nombreArchivo("C:msedge.exe"), "msedge.exe");
  EXPECT_EQ(tw::nombreArchivo("C:\\"), "\\");
  EXPECT_EQ(tw::nombreArchivo(""), ".");
  // Case matters to the caller: the name is returned as written.
  EXPECT_EQ(tw::nombreArchivo("C:\\x\\MSEDGE.EXE"), "MSEDGE.EXE");
}

TEST(Rutas, CarpetasPorCrearVanDePadreAHijo) {
  using V = std::vector<std::string>;
  EXPECT_EQ(tw::carpetasPorCrear("C:\\Users\\Ana\\TormelinStore\\Perfil"),
            (V{"C:\\Users", "C:\\Users\\Ana", "C:\\Users\\Ana\\TormelinStore", "C:\\Users\\Ana\\TormelinStore\\Perfil"}));
  EXPECT_EQ(tw::carpetasPorCrear("\\\\srv\\datos\\a\\b"), (V{"\\\\srv\\datos\\a", "\\\\srv\\datos\\a\\b"}));
  EXPECT_EQ(tw::carpetasPorCrear("TormelinStore\\Perfil"), (V{"TormelinStore", "TormelinStore\\Perfil"}));
  EXPECT_EQ(tw::carpetasPorCrear("C:\\"), V{});
  EXPECT_EQ(tw::carpetasPorCrear(""), V{});
}

TEST(Programas, NombreSueltoSeBuscaYRutaSeUsaTalCual) {
  EXPECT_TRUE(tw::esNombreSuelto("taskkill"));
  EXPECT_TRUE(tw::esNombreSuelto("rundll32.exe"));
  EXPECT_FALSE(tw::esNombreSuelto(".\\taskkill.exe"));
  EXPECT_FALSE(tw::esNombreSuelto("C:taskkill.exe"));
  EXPECT_FALSE(tw::esNombreSuelto("C:\\Windows\\System32\\taskkill.exe"));
  EXPECT_FALSE(tw::esNombreSuelto(""));
}

TEST(Path, CarpetasAbsolutasEnOrden) {
  using V = std::vector<std::string>;
  const std::vector<std::pair<std::string, V>> casos = {
      {"C:\\Windows\\system32;C:\\Windows", {"C:\\Windows\\system32", "C:\\Windows"}},
      {"", {}},
      {";;", {}},
      {"C:\\a;;C:\\b", {"C:\\a", "C:\\b"}},                   // empty entries in the middle
      {"C:\\a;C:\\b;", {"C:\\a", "C:\\b"}},                   // trailing semicolon
      {"C:\\a;C:\\b;;;", {"C:\\a", "C:\\b"}},
      {";C:\\a", {"C:\\a"}},
      {"\"C:\\Program Files\\Git\\cmd\";C:\\b", {"C:\\Program Files\\Git\\cmd", "C:\\b"}},
      {"\"C:\\con;punto y coma\";C:\\b", {"C:\\con;punto y coma", "C:\\b"}},  // ';' inside quotes
      {"C:\\Pro\"gram Fi\"les\\x", {"C:\\Program Files\\x"}},                 // quotes anywhere go
      {"\"C:\\sin cerrar;C:\\b", {"C:\\sin cerrar;C:\\b"}},                   // unclosed: the rest is one
      {"\"\";C:\\a", {"C:\\a"}},
      {"C:\\Usuarios\\Peña\\Año\\bin;D:/herramientas/", {"C:\\Usuarios\\Peña\\Año\\bin", "D:/herramientas/"}},
      {"\\\\servidor\\compartido\\bin;\\\\servidor\\compartido", {"\\\\servidor\\compartido\\bin"}},
      // relative entries would search the current folder: skipped
      {"bin;.;..\\x;C:bin;C:;\\raiz;C:\\bien", {"C:\\bien"}},
      {" C:\\con blanco delante;C:\\b ", {"C:\\b "}},
  };
  for (const auto& [path, esperado] : casos) {
    EXPECT_EQ(tw::carpetasDePath(path), esperado) << path;
  }
}

TEST(Path, ProgramaSueltoSeBuscaEnSistemaYLuegoEnPath) {
  using V = std::vector<std::string>;
  EXPECT_EQ(tw::rutasDePrograma("taskkill", "C:\\Windows\\system32", "C:\\Tools\\;bin;\"D:\\Mis Programas\";"),
            (V{"C:\\Windows\\system32\\taskkill.exe", "C:\\Tools\\taskkill.exe", "D:\\Mis Programas\\taskkill.exe"}));
  // A name with an extension keeps it; no system folder, only PATH.
  EXPECT_EQ(tw::rutasDePrograma("rundll32.exe", "", "C:\\Peña"), V{"C:\\Peña\\rundll32.exe"});
  EXPECT_EQ(tw::rutasDePrograma("taskkill", "", ""), V{});
}
