// Small helpers shared by the Launcher's tests: a recording fake of the
// platform seam, free loopback ports, fake HTTP peers and a tiny client.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "plataforma.h"

namespace prueba {

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

struct Proceso {
  std::string programa;
  std::vector<std::string> argumentos;
  bool oculto;
  tormelin::Espera espera;
};

/// A platform that records what is asked of it; paths use '/'.
class PlataformaFalsa : public tormelin::Plataforma {
public:
  std::map<std::string, std::string> variables;
  std::string configuracion = "/home/dueña/.config";
  std::string temporal = "/tmp";
  std::set<std::string> archivos;         ///< what existe() finds
  std::set<std::string> noArrancan;       ///< programs whose start fails
  std::vector<std::string> crudos;        ///< raw browser candidates
  std::vector<std::string> nombres{"msedge.exe", "chrome.exe"};
  std::function<void()> alTerminar;       ///< what "ending the other instances" does
  mutable std::vector<std::string> carpetasCreadas;
  mutable std::vector<Proceso> procesos;
  mutable int terminaciones = 0;

  std::string entorno(const std::string& n) const override {
    auto it = variables.find(n);
    return it == variables.end() ? "" : it->second;
  }
  std::string carpetaConfiguracion() const override { return configuracion; }
  std::string carpetaTemporal() const override { return temporal; }
  std::string unirRuta(const std::vector<std::string>& partes) const override {
    std::string r;
    for (const auto& p : partes) r += (r.empty() ? "" : "/") + p;
    return r;
  }
  std::string nombreArchivo(const std::string& ruta) const override {
    return ruta.substr(ruta.find_last_of('/') + 1);
  }
  void crearCarpetas(const std::string& ruta) const override { carpetasCreadas.push_back(ruta); }
  bool existe(const std::string& ruta) const override { return archivos.count(ruta) > 0; }
  long pidPropio() const override { return 4242; }
  bool iniciarProceso(const std::string& programa, const std::vector<std::string>& argumentos, bool oculto,
                      tormelin::Espera espera) const override {
    procesos.push_back({programa, argumentos, oculto, espera});
    return noArrancan.count(programa) == 0;
  }
  void terminarOtrasInstancias() const override {
    ++terminaciones;
    if (alTerminar) alTerminar();
  }
  std::vector<std::string> candidatosNavegador() const override { return crudos; }
  std::vector<std::string> nombresNavegador() const override { return nombres; }
  std::string abridorPorDefecto() const override { return "rundll32"; }
  std::vector<std::string> argumentosAbridor() const override { return {"url.dll,FileProtocolHandler"}; }
  std::string variableBaseDatos() const override { return "APPDATA"; }
  // Listeners are readied exactly as in the real program.
  void prepararEscucha(std::uintptr_t s) const override { tormelin::plataformaReal().prepararEscucha(s); }
};

/// Distinct loopback ports that were free a moment ago (never the fixed ones).
inline std::vector<unsigned short> puertosLibres(std::size_t n) {
  net::io_context ioc;
  std::vector<tcp::acceptor> tomados;
  std::vector<unsigned short> puertos;
  while (puertos.size() < n) {
    tomados.emplace_back(ioc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    unsigned short p = tomados.back().local_endpoint().port();
    if (p >= 46123 && p <= 46126) continue;
    puertos.push_back(p);
  }
  return puertos;
}

/// A fake program on a port: answers every connection with fixed raw bytes,
/// optionally late, and then closes; or, given a `relleno`, goes on sending
/// that text over and over, `goteo` apart, until the other side hangs up (a
/// hostile peer with an endless reply). Holds the port until destroyed or parado().
class Par {
public:
  Par(unsigned short puerto, std::string respuesta, std::chrono::milliseconds demora = {},
      std::string relleno = {}, std::chrono::milliseconds goteo = {})
      : aceptor_(ioc_),
        respuesta_(std::make_shared<const std::string>(std::move(respuesta))),
        relleno_(std::make_shared<const std::string>(std::move(relleno))),
        demora_(demora),
        goteo_(goteo),
        enviados_(std::make_shared<std::atomic<std::uint64_t>>(0)) {
    aceptor_.open(tcp::v4());
    // Like the program's own listener, so that its port frees as the real one does.
    tormelin::plataformaReal().prepararEscucha(static_cast<std::uintptr_t>(aceptor_.native_handle()));
    aceptor_.bind(tcp::endpoint(net::ip::make_address("127.0.0.1"), puerto));
    aceptor_.listen();
    hilo_ = std::thread([this] { servir(); });
  }
  ~Par() { parar(); }

  void parar() {
    std::lock_guard<std::mutex> l(m_);
    if (parado_) return;
    parado_ = true;
    boost::system::error_code ec;
    // shutdown wakes the blocked accept; close then frees the port.
    ::shutdown(aceptor_.native_handle(), SHUT_RDWR);
    hilo_.join();
    aceptor_.close(ec);
  }

  /// Bytes handed to the system so far, over every connection.
  std::uint64_t enviados() const { return *enviados_; }

private:
  /// Sends all of `texto`; false once the other side is gone.
  static bool enviar(int fd, const std::string& texto, std::atomic<std::uint64_t>& enviados) {
    std::size_t hecho = 0;
    while (hecho < texto.size()) {
      const ssize_t n = ::send(fd, texto.data() + hecho, texto.size() - hecho, MSG_NOSIGNAL);
      if (n <= 0) return false;
      hecho += static_cast<std::size_t>(n);
      enviados += static_cast<std::uint64_t>(n);
    }
    return true;
  }

  void servir() {
    for (;;) {
      boost::system::error_code ec;
      tcp::socket s(ioc_);
      aceptor_.accept(s, ec);
      if (ec) return;
      // A raw descriptor: the answering thread may outlive this object.
      int fd = s.release();
      std::thread([fd, respuesta = respuesta_, relleno = relleno_, demora = demora_,
                   goteo = goteo_, enviados = enviados_] {
        char buf[2048];
        (void)::recv(fd, buf, sizeof buf, 0);
        std::this_thread::sleep_for(demora);
        // "Endless" stops after a while all the same, so that a faulty
        // client cannot keep a test running for ever.
        const auto hasta = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        if (enviar(fd, *respuesta, *enviados) && !relleno->empty()) {
          while (std::chrono::steady_clock::now() < hasta && enviar(fd, *relleno, *enviados)) {
            std::this_thread::sleep_for(goteo);
          }
        }
        ::shutdown(fd, SHUT_WR);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::close(fd);
      }).detach();
    }
  }

  net::io_context ioc_;
  tcp::acceptor aceptor_;
  // Shared, not copied, by the answering threads: a reply may be megabytes.
  std::shared_ptr<const std::string> respuesta_;
  std::shared_ptr<const std::string> relleno_;
  std::chrono::milliseconds demora_;
  std::chrono::milliseconds goteo_;
  std::shared_ptr<std::atomic<std::uint64_t>> enviados_;
  std::thread hilo_;
  std::mutex m_;
  bool parado_ = false;
};

inline std::string respuestaHttp(int estado, const std::string& cuerpo) {
  return "HTTP/1.1 " + std::to_string(estado) + " X\r\nContent-Type: text/plain\r\nContent-Length: " +
         std::to_string(cuerpo.size()) + "\r\nConnection: close\r\n\r\n" + cuerpo;
}

/// One request to 127.0.0.1:<puerto> on a connection of its own.
inline http::response<http::string_body> pedir(unsigned short puerto, const std::string& destino,
                                               http::verb metodo = http::verb::get) {
  net::io_context ioc;
  tcp::socket s(ioc);
  s.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), puerto));
  http::request<http::string_body> req{metodo, destino, 11};
  req.set(http::field::host, "127.0.0.1");
  if (metodo == http::verb::post) req.body() = "x=1";
  req.prepare_payload();
  http::write(s, req);
  boost::beast::flat_buffer b;
  http::response_parser<http::string_body> p;
  p.body_limit(64 * 1024 * 1024);
  if (metodo == http::verb::head) p.skip(true);
  http::read(s, b, p);
  return p.release();
}

}  // namespace prueba
