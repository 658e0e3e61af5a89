#include "texto_windows.h"

namespace tormelin::windows {
namespace {

bool esSeparador(char c) { return c == '\\' || c == '/'; }

bool esLetra(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string citarArgumento(const std::string& argumento) {
  if (!argumento.empty() && argumento.find_first_of(" \t\n\v\"") == std::string::npos) {
    return argumento;
  }
  std::string salida = "\"";
  std::size_t barras = 0;
  for (char c : argumento) {
    if (c == '\\') {
      ++barras;
      continue;
    }
    if (c == '"') {
      // Every backslash before a quote is escaped, and the quote too.
      salida.append(barras * 2 + 1, '\\');
    } else {
      salida.append(barras, '\\');
    }
    barras = 0;
    salida += c;
  }
  // Backslashes before the closing quote must not escape it.
  salida.append(barras * 2, '\\');
  salida += '"';
  return salida;
}

std::string lineaDeComandos(const std::string& programa, const std::vector<std::string>& argumentos) {
  // The program token ends at the next quote whatever precedes it, and file
  // names cannot hold quotes, so plain quoting is exact here.
  std::string linea = "\"" + programa + "\"";
  for (const auto& argumento : argumentos) {
    linea += ' ';
    linea += citarArgumento(argumento);
  }
  return linea;
}

std::size_t largoVolumen(const std::string& ruta) {
  if (ruta.size() >= 2 && ruta[1] == ':' && esLetra(ruta[0])) return 2;
  // UNC: two separators, a host name, a separator, a share name.
  if (ruta.size() >= 3 && esSeparador(ruta[0]) && esSeparador(ruta[1]) && !esSeparador(ruta[2])) {
    std::size_t i = 2;
    while (i < ruta.size() && !esSeparador(ruta[i])) ++i;
    if (i >= ruta.size()) return ruta.size();
    ++i;
    if (i >= ruta.size() || esSeparador(ruta[i])) return i - 1;
    while (i < ruta.size() && !esSeparador(ruta[i])) ++i;
    return i;
  }
  return 0;
}

std::string limpiarRuta(const std::string& ruta) {
  const std::size_t largo = largoVolumen(ruta);
  std::string volumen = ruta.substr(0, largo);
  for (char& c : volumen) {
    if (c == '/') c = '\\';
  }
  const std::string resto = ruta.substr(largo);
  const bool conRaiz = !resto.empty() && esSeparador(resto[0]);

  std::vector<std::string> partes;
  std::size_t i = 0;
  while (i <= resto.size()) {
    std::size_t fin = i;
    while (fin < resto.size() && !esSeparador(resto[fin])) ++fin;
    std::string parte = resto.substr(i, fin - i);
    if (parte.empty() || parte == ".") {
      // nothing
    } else if (parte == "..") {
      if (!partes.empty() && partes.back() != "..") {
        partes.pop_back();
      } else if (!conRaiz) {
        partes.push_back(parte);
      }  // above the root there is nothing: drop it
    } else {
      partes.push_back(parte);
    }
    i = fin + 1;
  }

  std::string salida = volumen;
  if (conRaiz) salida += '\\';
  for (std::size_t k = 0; k < partes.size(); ++k) {
    if (k) salida += '\\';
    salida += partes[k];
  }
  if (salida.size() == volumen.size() && !conRaiz) salida += '.';
  return salida;
}

std::string unirRuta(const std::vector<std::string>& partes) {
  std::string unida;
  bool alguna = false;
  for (const auto& parte : partes) {
    if (parte.empty()) continue;
    if (alguna) unida += '\\';
    unida += parte;
    alguna = true;
  }
  return alguna ? limpiarRuta(unida) : std::string();
}

std::string nombreArchivo(const std::string& ruta) {
  if (ruta.empty()) return ".";
  std::string resto = ruta.substr(largoVolumen(ruta));
  while (!resto.empty() && esSeparador(resto.back())) resto.pop_back();
  const auto corte = resto.find_last_of("\\/");
  if (corte != std::string::npos) resto = resto.substr(corte + 1);
  return resto.empty() ? std::string("\\") : resto;
}

std::vector<std::string> carpetasPorCrear(const std::string& ruta) {
  std::vector<std::string> carpetas;
  if (ruta.empty()) return carpetas;
  const std::string limpia = limpiarRuta(ruta);
  const std::size_t volumen = largoVolumen(limpia);
  std::size_t i = volumen;
  if (i < limpia.size() && limpia[i] == '\\') ++i;  // the root itself exists
  if (i >= limpia.size() || limpia.substr(i) == ".") return carpetas;
  while (i <= limpia.size()) {
    std::size_t fin = limpia.find('\\', i);
    if (fin == std::string::npos) fin = limpia.size();
    carpetas.push_back(limpia.substr(0, fin));
    i = fin + 1;
  }
  return carpetas;
}

std::vector<std::string> carpetasDePath(const std::string& path) {
  std::vector<std::string> carpetas;
  std::string carpeta;
  bool entreComillas = false;
  const auto cerrar = [&] {
    // A volume and a separator after it: "C:\x", "\\host\share\x".
    const std::size_t volumen = largoVolumen(carpeta);
    if (volumen > 0 && volumen < carpeta.size() && esSeparador(carpeta[volumen])) carpetas.push_back(carpeta);
    carpeta.clear();
  };
  for (char c : path) {
    if (c == '"') {
      entreComillas = !entreComillas;
    } else if (c == ';' && !entreComillas) {
      cerrar();
    } else {
      carpeta += c;
    }
  }
  cerrar();
  return carpetas;
}

std::vector<std::string> rutasDePrograma(const std::string& nombre, const std::string& carpetaSistema,
                                         const std::string& path) {
  const std::string archivo = nombre.find('.') == std::string::npos ? nombre + ".exe" : nombre;
  std::vector<std::string> rutas;
  if (!carpetaSistema.empty()) rutas.push_back(unirRuta({carpetaSistema, archivo}));
  for (const auto& carpeta : carpetasDePath(path)) rutas.push_back(unirRuta({carpeta, archivo}));
  return rutas;
}

bool esNombreSuelto(const std::string& programa) {
  return !programa.empty() && largoVolumen(programa) == 0 &&
         programa.find_first_of("\\/") == std::string::npos;
}

}  // namespace tormelin::windows
