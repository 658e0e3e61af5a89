// The Launcher's logic: port choice, instance hand-over, the HTTP answers and
// the app window. Everything reaches the operating system through Plataforma.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/beast/http.hpp>

#include "plataforma.h"

namespace tormelin {

namespace http = boost::beast::http;

// TORMELIN_VERSION comes from the VERSION file through the build.
inline constexpr std::string_view kRespuestaSalud = "tormelin-store-ok-" TORMELIN_VERSION;
inline constexpr std::string_view kPrefijoSalud = "tormelin-store-ok";
inline constexpr std::string_view kRutaSalud = "/__tormelin_salud";
inline constexpr std::string_view kNoEncontrado = "404 page not found\n";

using Peticion = http::request<http::string_body>;
/// Every answer is constant data (the page or a fixed text): no copies.
using Respuesta = http::response<http::span_body<const char>>;

/// Whatever can be changed for tests; the defaults are the real program's.
struct Opciones {
  std::vector<unsigned short> puertos{46123, 46124, 46125, 46126};
  /// Port asked of the system when no fixed port works (0: any free one).
  unsigned short puertoSistema = 0;
  int reintentos = 20;
  std::chrono::milliseconds pausa{250};
  std::chrono::milliseconds plazoSalud{700};
  std::string_view pagina;
};

class Servidor;

struct Arranque {
  std::string url;  ///< "http://127.0.0.1:<port>/", or empty
  bool sirve = false;
  std::unique_ptr<Servidor> servidor;  ///< set when `sirve`
};

/// A running HTTP server on one loopback listener. Destroying it stops it.
class Servidor {
public:
  virtual ~Servidor() = default;
  virtual unsigned short puerto() const = 0;
  /// Blocks for as long as the server runs (for ever, in the program).
  virtual void esperar() = 0;
};

Arranque iniciarServidor(const Plataforma& plataforma, const Opciones& opciones);

/// Asks 127.0.0.1:<puerto> for its health text, trimmed; false when the
/// request fails or gives up within `plazo`.
bool pedirSalud(unsigned short puerto, std::chrono::milliseconds plazo, std::string& texto);
bool esNuestroPrograma(unsigned short puerto, std::chrono::milliseconds plazo = std::chrono::milliseconds(700));
bool esVersionActual(unsigned short puerto, std::chrono::milliseconds plazo = std::chrono::milliseconds(700));
void cerrarVersionVieja(const Plataforma& plataforma);

Respuesta servirPrograma(const Peticion& peticion, std::string_view pagina);
Respuesta responderSalud(const Peticion& peticion);

void abrirVentana(const Plataforma& plataforma, const std::string& url);
std::string carpetaDatos(const Plataforma& plataforma);
std::vector<std::string> buscarNavegadores(const Plataforma& plataforma);

}  // namespace tormelin
