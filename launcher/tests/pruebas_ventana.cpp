// The app window against a faked platform: profile folder, browser order,
// arguments and the last-resort opener.
#include <gtest/gtest.h>

#include "apoyo.h"
#include "lanzador.h"

using prueba::PlataformaFalsa;
using tormelin::Espera;

TEST(CarpetaDatos, BaseConSusAlternativas) {
  struct Caso {
    const char* nombre;
    std::string variable, configuracion, esperada;
  };
  for (const Caso& c : {Caso{"variable", "/u/AppData/Roaming", "/cfg", "/u/AppData/Roaming/TormelinStore/Perfil"},
                        Caso{"sin variable", "", "/cfg", "/cfg/TormelinStore/Perfil"},
                        Caso{"sin nada", "", "", "/tmp/TormelinStore/Perfil"}}) {
    SCOPED_TRACE(c.nombre);
    PlataformaFalsa p;
    if (!c.variable.empty()) p.variables["APPDATA"] = c.variable;
    p.configuracion = c.configuracion;
    EXPECT_EQ(tormelin::carpetaDatos(p), c.esperada);
    EXPECT_EQ(p.carpetasCreadas, std::vector<std::string>{c.esperada});
  }
}

namespace {
// Raw candidates as the Windows seam lists them, root by root.
PlataformaFalsa conRaices(const std::vector<std::string>& raices) {
  PlataformaFalsa p;
  for (const auto& r : raices) {
    p.crudos.push_back(r + "/Microsoft/Edge/Application/msedge.exe");
    p.crudos.push_back(r + "/Google/Chrome/Application/chrome.exe");
  }
  return p;
}
const std::string kEdge = "/Microsoft/Edge/Application/msedge.exe";
const std::string kChrome = "/Google/Chrome/Application/chrome.exe";
}  // namespace

TEST(BuscarNavegadores, EdgeAntesQueChromeYCadaRutaUnaVez) {
  auto todo = conRaices({"/x86", "/pf", "/local"});
  for (auto r : {"/x86", "/pf", "/local"}) todo.archivos.insert({r + kEdge, r + kChrome});
  EXPECT_EQ(tormelin::buscarNavegadores(todo),
            (std::vector<std::string>{"/x86" + kEdge, "/pf" + kEdge, "/local" + kEdge, "/x86" + kChrome,
                                      "/pf" + kChrome, "/local" + kChrome}));

  auto iguales = conRaices({"/pf", "/pf", "/local"});
  iguales.archivos.insert({"/pf" + kEdge});
  EXPECT_EQ(tormelin::buscarNavegadores(iguales), std::vector<std::string>{"/pf" + kEdge});

  auto mezcla = conRaices({"/x86", "/pf", "/local"});
  mezcla.archivos.insert({"/local" + kChrome, "/x86" + kEdge});
  EXPECT_EQ(tormelin::buscarNavegadores(mezcla), (std::vector<std::string>{"/x86" + kEdge, "/local" + kChrome}));

  EXPECT_TRUE(tormelin::buscarNavegadores(conRaices({"/x86"})).empty());
}

TEST(AbrirVentana, PrimerNavegadorQueArrancaConLosCincoArgumentos) {
  auto p = conRaices({"/x86", "/local"});
  p.variables["APPDATA"] = "/ad";
  p.archivos.insert({"/x86" + kEdge, "/local" + kChrome});
  p.noArrancan.insert("/x86" + kEdge);
  tormelin::abrirVentana(p, "http://127.0.0.1:46123/");
  const std::vector<std::string> argumentos{"--app=http://127.0.0.1:46123/",
                                            "--user-data-dir=/ad/TormelinStore/Perfil", "--no-first-run",
                                            "--no-default-browser-check", "--window-size=1500,950"};
  ASSERT_EQ(p.procesos.size(), 2u);
  EXPECT_EQ(p.procesos[0].programa, "/x86" + kEdge);
  EXPECT_EQ(p.procesos[1].programa, "/local" + kChrome);
  for (const auto& proc : p.procesos) {
    EXPECT_EQ(proc.argumentos, argumentos);
    EXPECT_TRUE(proc.oculto);
    EXPECT_EQ(proc.espera, Espera::EnHilo);
  }
}

TEST(AbrirVentana, SinNavegadorAbreElPredeterminado) {
  auto p = conRaices({"/x86"});
  p.archivos.insert({"/x86" + kEdge});
  p.noArrancan.insert("/x86" + kEdge);
  tormelin::abrirVentana(p, "http://127.0.0.1:50000/");
  ASSERT_EQ(p.procesos.size(), 2u);
  EXPECT_EQ(p.procesos[1].programa, "rundll32");
  EXPECT_EQ(p.procesos[1].argumentos,
            (std::vector<std::string>{"url.dll,FileProtocolHandler", "http://127.0.0.1:50000/"}));
  EXPECT_TRUE(p.procesos[1].oculto);
  EXPECT_EQ(p.procesos[1].espera, Espera::Ninguna);
}

TEST(AbrirVentana, UrlVaciaNoHaceNada) {
  auto p = conRaices({"/x86"});
  p.archivos.insert({"/x86" + kEdge});
  tormelin::abrirVentana(p, "");
  EXPECT_TRUE(p.procesos.empty());
  EXPECT_TRUE(p.carpetasCreadas.empty());
}
