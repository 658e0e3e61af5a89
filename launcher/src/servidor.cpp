// The loopback HTTP server, the health probe and the choice of the port.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "lanzador.h"

namespace tormelin {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;
using error_code = beast::error_code;

namespace {

const net::ip::address_v4 kLoopback = net::ip::make_address_v4("127.0.0.1");

std::string urlDe(unsigned short puerto) { return "http://127.0.0.1:" + std::to_string(puerto) + "/"; }

/// The path of a request target: what comes before a query or a fragment.
std::string_view rutaDe(std::string_view destino) {
  return destino.substr(0, destino.find_first_of("?#"));
}

Respuesta respuestaFija(http::status estado, std::string_view tipo, std::string_view cuerpo, unsigned version) {
  Respuesta r{estado, version};
  r.set(http::field::content_type, tipo);
  r.body() = http::span_body<const char>::value_type(cuerpo.data(), cuerpo.size());
  return r;
}

Respuesta noEncontrado(unsigned version) {
  return respuestaFija(http::status::not_found, "text/plain; charset=utf-8", kNoEncontrado, version);
}

/// A listener on 127.0.0.1:<puerto>, opened by hand so that no address reuse
/// is switched on behind our back; empty when the port cannot be had.
std::unique_ptr<tcp::acceptor> escuchar(net::io_context& ioc, const Plataforma& plataforma,
                                        unsigned short puerto) {
  auto aceptor = std::make_unique<tcp::acceptor>(ioc);
  error_code ec;
  aceptor->open(tcp::v4(), ec);
  if (ec) return nullptr;
  plataforma.prepararEscucha(static_cast<std::uintptr_t>(aceptor->native_handle()));
  aceptor->bind(tcp::endpoint(kLoopback, puerto), ec);
  if (ec) return nullptr;
  aceptor->listen(net::socket_base::max_listen_connections, ec);
  if (ec) return nullptr;
  return aceptor;
}

/// What a server answers, by route.
struct Rutas {
  std::string_view pagina;
  bool conSalud;

  Respuesta responder(const Peticion& peticion) const {
    if (conSalud && rutaDe(peticion.target()) == kRutaSalud) return responderSalud(peticion);
    return servirPrograma(peticion, pagina);
  }
};

/// One connection: read a request, answer it, again while the peer keeps it open.
class Sesion : public std::enable_shared_from_this<Sesion> {
public:
  Sesion(tcp::socket socket, const Rutas& rutas) : flujo_(std::move(socket)), rutas_(rutas) {}

  void empezar() { leer(); }

private:
  void leer() {
    lector_.emplace();
    lector_->body_limit(1024 * 1024);
    http::async_read(flujo_, bufer_, *lector_, beast::bind_front_handler(&Sesion::alLeer, shared_from_this()));
  }

  void alLeer(error_code ec, std::size_t) {
    if (ec) return cerrar();
    Peticion peticion = lector_->release();
    respuesta_ = rutas_.responder(peticion);
    respuesta_.keep_alive(peticion.keep_alive());
    respuesta_.prepare_payload();
    // A HEAD answer carries the length of the body but not the body itself.
    if (peticion.method() == http::verb::head) respuesta_.body() = {};
    http::async_write(flujo_, respuesta_, beast::bind_front_handler(&Sesion::alEscribir, shared_from_this()));
  }

  void alEscribir(error_code ec, std::size_t) {
    if (ec || !respuesta_.keep_alive()) return cerrar();
    leer();
  }

  void cerrar() {
    error_code ec;
    flujo_.socket().shutdown(tcp::socket::shutdown_send, ec);
  }

  beast::tcp_stream flujo_;
  beast::flat_buffer bufer_;
  std::optional<http::request_parser<http::string_body>> lector_;
  Respuesta respuesta_;
  const Rutas& rutas_;
};

class ServidorAsio final : public Servidor {
public:
  ServidorAsio() : espera_(ioc_) {}

  ~ServidorAsio() override {
    ioc_.stop();
    for (auto& h : hilos_)
      if (h.joinable()) h.join();
  }

  net::io_context& contexto() { return ioc_; }

  void arrancar(std::unique_ptr<tcp::acceptor> aceptor, std::string_view pagina, bool conSalud) {
    aceptor_ = std::move(aceptor);
    rutas_ = Rutas{pagina, conSalud};
    puerto_ = aceptor_->local_endpoint().port();
    aceptar();
    unsigned n = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    for (unsigned i = 0; i < n; ++i) hilos_.emplace_back([this] {
      for (;;) {
        try {
          ioc_.run();
          return;
        } catch (...) {
          // A failing connection must not end the server; nothing is reported.
        }
      }
    });
  }

  unsigned short puerto() const override { return puerto_; }

  void esperar() override {
    for (auto& h : hilos_)
      if (h.joinable()) h.join();
  }

private:
  void aceptar() {
    aceptor_->async_accept(net::make_strand(ioc_), [this](error_code ec, tcp::socket socket) {
      if (ec == net::error::operation_aborted) return;
      if (!ec) {
        std::make_shared<Sesion>(std::move(socket), rutas_)->empezar();
        return aceptar();
      }
      // Out of descriptors and the like: breathe before trying again.
      espera_.expires_after(std::chrono::milliseconds(20));
      espera_.async_wait([this](error_code) { aceptar(); });
    });
  }

  net::io_context ioc_;
  net::steady_timer espera_;
  std::unique_ptr<tcp::acceptor> aceptor_;
  Rutas rutas_{};
  unsigned short puerto_ = 0;
  std::vector<std::thread> hilos_;
};

/// One GET of the health path with one deadline for connect, write and read.
/// Only the first 64 bytes of the decoded body are read and decide: whatever a
/// peer sends after them, however long and however framed, is left unread,
/// and what it announces as its length is not held against it.
class Sonda {
public:
  Sonda(net::io_context& ioc, unsigned short puerto, std::chrono::milliseconds plazo)
      : flujo_(ioc), puerto_(puerto), bufer_(kBufer) {
    flujo_.expires_after(plazo);
    peticion_.method(http::verb::get);
    peticion_.target(std::string(kRutaSalud));
    peticion_.version(11);
    peticion_.set(http::field::host, "127.0.0.1:" + std::to_string(puerto));
    peticion_.set(http::field::connection, "close");
    // The length a peer announces does not matter, only the first 64 bytes.
    // Boost 1.74 treats an empty limit as lower than any announced length,
    // so the largest value stands for "no limit".
    lector_.body_limit(std::numeric_limits<std::uint64_t>::max());
  }

  void empezar() {
    flujo_.async_connect(tcp::endpoint(kLoopback, puerto_), [this](error_code conectado) {
      if (conectado) return;
      http::async_write(flujo_, peticion_, [this](error_code escrito, std::size_t) {
        if (escrito) return;
        http::async_read_header(flujo_, bufer_, lector_, [this](error_code leido, std::size_t) {
          if (leido) return;
          respondio_ = true;
          leerCuerpo();
        });
      });
    });
  }

  bool respondio() const { return respondio_; }
  std::string cuerpo() const { return std::string(cuerpo_, leidos_); }

private:
  /// Room for the status line and the headers (the parser's own 8 KiB limit)
  /// and a little more; the raw bytes read never exceed what this holds at once.
  static constexpr std::size_t kBufer = 16 * 1024;

  void leerCuerpo() {
    if (lector_.is_done() || leidos_ == sizeof cuerpo_) return;
    auto& b = lector_.get().body();
    b.data = cuerpo_ + leidos_;
    b.size = sizeof cuerpo_ - leidos_;
    http::async_read(flujo_, bufer_, lector_, [this](error_code ec, std::size_t) {
      leidos_ = sizeof cuerpo_ - lector_.get().body().size;
      // need_buffer only says our 64 bytes are full or the parser wants room;
      // any other error ends the reading, and what came until then counts.
      if (ec && ec != http::error::need_buffer) return;
      leerCuerpo();
    });
  }

  beast::tcp_stream flujo_;
  unsigned short puerto_;
  http::request<http::empty_body> peticion_;
  beast::flat_buffer bufer_;
  http::response_parser<http::buffer_body> lector_;
  char cuerpo_[64];
  std::size_t leidos_ = 0;
  bool respondio_ = false;
};

std::string recortar(const std::string& texto) {
  const char* blancos = " \t\r\n\v\f";
  auto inicio = texto.find_first_not_of(blancos);
  if (inicio == std::string::npos) return {};
  auto fin = texto.find_last_not_of(blancos);
  return texto.substr(inicio, fin - inicio + 1);
}

}  // namespace

bool pedirSalud(unsigned short puerto, std::chrono::milliseconds plazo, std::string& texto) {
  try {
    net::io_context ioc;
    Sonda sonda(ioc, puerto, plazo);
    sonda.empezar();
    ioc.run();
    if (!sonda.respondio()) return false;
    texto = recortar(sonda.cuerpo());
    return true;
  } catch (...) {
    return false;
  }
}

bool esNuestroPrograma(unsigned short puerto, std::chrono::milliseconds plazo) {
  std::string texto;
  if (!pedirSalud(puerto, plazo, texto)) return false;
  return texto.size() > 16 && texto.compare(0, kPrefijoSalud.size(), kPrefijoSalud) == 0;
}

bool esVersionActual(unsigned short puerto, std::chrono::milliseconds plazo) {
  std::string texto;
  if (!pedirSalud(puerto, plazo, texto)) return false;
  return texto == kRespuestaSalud;
}

void cerrarVersionVieja(const Plataforma& plataforma) { plataforma.terminarOtrasInstancias(); }

Respuesta responderSalud(const Peticion& peticion) {
  return respuestaFija(http::status::ok, "text/plain; charset=utf-8", kRespuestaSalud, peticion.version());
}

Respuesta servirPrograma(const Peticion& peticion, std::string_view pagina) {
  std::string_view ruta = rutaDe(peticion.target());
  if (ruta != "/" && ruta != "/index.html") return noEncontrado(peticion.version());
  Respuesta r = respuestaFija(http::status::ok, "text/html; charset=utf-8", pagina, peticion.version());
  r.set(http::field::cache_control, "no-store");
  return r;
}

Arranque iniciarServidor(const Plataforma& plataforma, const Opciones& opciones) {
  auto servidor = std::make_unique<ServidorAsio>();
  auto servir = [&](std::unique_ptr<tcp::acceptor> aceptor, bool conSalud) {
    servidor->arrancar(std::move(aceptor), opciones.pagina, conSalud);
    Arranque a;
    a.url = urlDe(servidor->puerto());
    a.sirve = true;
    a.servidor = std::move(servidor);
    return a;
  };

  for (unsigned short puerto : opciones.puertos) {
    auto aceptor = escuchar(servidor->contexto(), plataforma, puerto);
    if (!aceptor) {
      if (!esNuestroPrograma(puerto, opciones.plazoSalud)) continue;
      if (esVersionActual(puerto, opciones.plazoSalud)) return Arranque{urlDe(puerto), false, nullptr};
      cerrarVersionVieja(plataforma);
      for (int i = 0; i < opciones.reintentos && !aceptor; ++i) {
        std::this_thread::sleep_for(opciones.pausa);
        aceptor = escuchar(servidor->contexto(), plataforma, puerto);
      }
      if (!aceptor) continue;
    }
    return servir(std::move(aceptor), true);
  }

  auto aceptor = escuchar(servidor->contexto(), plataforma, opciones.puertoSistema);
  if (!aceptor) return Arranque{};
  return servir(std::move(aceptor), false);
}

}  // namespace tormelin
