// The app window: profile folder, browser discovery and start.
#include <set>

#include "lanzador.h"

namespace tormelin {

std::string carpetaDatos(const Plataforma& plataforma) {
  std::string base = plataforma.entorno(plataforma.variableBaseDatos());
  if (base.empty()) base = plataforma.carpetaConfiguracion();
  if (base.empty()) base = plataforma.carpetaTemporal();
  std::string ruta = plataforma.unirRuta({base, "TormelinStore", "Perfil"});
  plataforma.crearCarpetas(ruta);
  return ruta;
}

std::vector<std::string> buscarNavegadores(const Plataforma& plataforma) {
  const std::vector<std::string> crudos = plataforma.candidatosNavegador();
  std::vector<std::string> encontrados;
  std::set<std::string> tomados;
  // One pass per browser file name, so every preferred browser comes before
  // the next one whatever folder it lies in.
  for (const std::string& nombre : plataforma.nombresNavegador()) {
    for (const std::string& ruta : crudos) {
      if (plataforma.nombreArchivo(ruta) != nombre || tomados.count(ruta) || !plataforma.existe(ruta)) continue;
      tomados.insert(ruta);
      encontrados.push_back(ruta);
    }
  }
  return encontrados;
}

void abrirVentana(const Plataforma& plataforma, const std::string& url) {
  if (url.empty()) return;
  const std::vector<std::string> argumentos{
      "--app=" + url,
      "--user-data-dir=" + carpetaDatos(plataforma),
      "--no-first-run",
      "--no-default-browser-check",
      "--window-size=1500,950",
  };
  for (const std::string& navegador : buscarNavegadores(plataforma)) {
    if (plataforma.iniciarProceso(navegador, argumentos, true, Espera::EnHilo)) return;
  }
  std::vector<std::string> abridor = plataforma.argumentosAbridor();
  abridor.push_back(url);
  plataforma.iniciarProceso(plataforma.abridorPorDefecto(), abridor, true, Espera::Ninguna);
}

}  // namespace tormelin
