// Port choice, hand-over and the HTTP surface, over real loopback sockets.
#include <gtest/gtest.h>

#include <cstdio>

#include "apoyo.h"
#include "lanzador.h"

using namespace std::chrono_literals;
using prueba::Par;
using prueba::PlataformaFalsa;
using prueba::pedir;
using prueba::puertosLibres;
using prueba::respuestaHttp;
using tormelin::Opciones;
namespace http = boost::beast::http;

namespace {

const std::string kPagina = [] {
  std::string p = "<!doctype html><title>Tormelin</title>";
  for (int i = 0; p.size() < 300000; ++i) p += "<p>línea " + std::to_string(i) + "</p>\n";
  return p;
}();

Opciones opciones(std::vector<unsigned short> puertos) {
  Opciones o;
  o.puertos = std::move(puertos);
  o.reintentos = 20;
  o.pausa = 10ms;
  o.pagina = kPagina;
  return o;
}

std::string url(unsigned short p) { return "http://127.0.0.1:" + std::to_string(p) + "/"; }

}  // namespace

TEST(Salud, ReconoceLaRespuestaComoLaPideElArranque) {
  struct Caso {
    const char* nombre;
    std::string bytes;
    bool nuestro, actual;
    std::chrono::milliseconds demora = 0ms;
    // A busy machine may take a while to run the answering thread: only the late case has a short wait.
    std::chrono::milliseconds plazo = 5000ms;
  };
  const std::string propia = "tormelin-store-ok-3.4";
  const std::vector<Caso> casos = {
      {"exacta", respuestaHttp(200, propia), true, true},
      {"con salto de línea", respuestaHttp(200, propia + "\n"), true, true},
      {"con espacios", respuestaHttp(200, "  \t" + propia + " \r\n"), true, true},
      {"solo el prefijo", respuestaHttp(200, "tormelin-store-ok"), true, false},
      {"otra versión", respuestaHttp(200, "tormelin-store-ok-3.3"), true, false},
      {"versión más nueva", respuestaHttp(200, "tormelin-store-ok-3.10"), true, false},
      {"mayúsculas", respuestaHttp(200, "TORMELIN-STORE-OK-3.4"), false, false},
      {"más de 64 bytes", respuestaHttp(200, propia + std::string(43, ' ') + "y mucho más texto detrás"), true,
       true},
      {"estado 500", respuestaHttp(500, propia), true, true},
      {"estado 404", respuestaHttp(404, propia), true, true},
      {"troceada", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\ntormelin-\r\nc\r\nstore-ok-3.4\r\n0\r\n\r\n",
       true, true},
      {"otro programa", respuestaHttp(200, "hola"), false, false},
      {"cuerpo vacío", respuestaHttp(200, ""), false, false},
      {"no es HTTP", "SSH-2.0-OpenSSH_9.2\r\n", false, false},
      {"responde tarde", respuestaHttp(200, propia), false, false, 2000ms, 300ms},
  };
  auto puertos = puertosLibres(casos.size());
  for (std::size_t i = 0; i < casos.size(); ++i) {
    SCOPED_TRACE(casos[i].nombre);
    Par par(puertos[i], casos[i].bytes, casos[i].demora);
    EXPECT_EQ(tormelin::esNuestroPrograma(puertos[i], casos[i].plazo), casos[i].nuestro);
    EXPECT_EQ(tormelin::esVersionActual(puertos[i], casos[i].plazo), casos[i].actual);
  }
}

TEST(Salud, NadieEscuchandoNoEsNuestro) {
  auto p = puertosLibres(1)[0];
  EXPECT_FALSE(tormelin::esNuestroPrograma(p));
  EXPECT_FALSE(tormelin::esVersionActual(p));
}

TEST(Salud, ElPlazoCubreLaPeticionEnteraYLoLeidoCuenta) {
  // Headers and our text at once, then the rest of the promised body never
  // comes: the request gives up at the deadline and keeps what it read.
  auto p = puertosLibres(1)[0];
  Par par(p, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\ntormelin-store-ok-3.4");
  auto inicio = std::chrono::steady_clock::now();
  EXPECT_TRUE(tormelin::esVersionActual(p, 300ms));
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 2s);
}

TEST(Salud, DecidenLos64PrimerosBytesPorMuchoQueMandeElOtro) {
  // Hostile peers: whatever follows the first 64 bytes of the body, however
  // long and however framed, is neither read nor waited for.
  const std::string propia = "tormelin-store-ok-3.4";
  const std::string hastaElCierre = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
  const std::string enorme = "HTTP/1.1 200 OK\r\nContent-Length: 1099511627776\r\n\r\n";
  const std::string troceada = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const auto trozo = [](const std::string& t) {
    char largo[32];
    std::snprintf(largo, sizeof largo, "%zx\r\n", t.size());
    return largo + t + "\r\n";
  };
  const std::string blancos(4096, ' ');
  const std::string basura = [] {
    std::string b;
    for (int i = 0; b.size() < 4096; ++i) b += static_cast<char>(i * 37 % 256);
    return b;
  }();
  const std::size_t ochoMiB = 8u * 1024 * 1024;
  const std::string propiaMasOchoMiB = propia + std::string(ochoMiB + 1 - propia.size(), ' ');
  struct Caso {
    const char* nombre;
    std::string bytes, relleno;
    bool nuestro, actual;
  };
  const std::vector<Caso> casos = {
      {"la nuestra y blancos sin fin, hasta el cierre", hastaElCierre + propia, blancos, true, true},
      {"la nuestra y blancos sin fin, largo enorme", enorme + propia, blancos, true, true},
      {"la nuestra y blancos sin fin, troceada", troceada + trozo(propia), trozo(blancos), true, true},
      {"la nuestra en 8 MiB + 1, con largo", respuestaHttp(200, propiaMasOchoMiB), "", true, true},
      {"la nuestra en 8 MiB + 1, hasta el cierre", hastaElCierre + propiaMasOchoMiB, "", true, true},
      {"la nuestra en 8 MiB + 1, en un trozo", troceada + trozo(propiaMasOchoMiB) + "0\r\n\r\n", "", true, true},
      {"el byte 64 no es blanco", respuestaHttp(200, propia + std::string(42, ' ') + "x"), "", true, false},
      {"el byte 65 ya no cuenta", respuestaHttp(200, propia + std::string(43, ' ') + "x"), "", true, true},
      {"otra versión y basura sin fin, hasta el cierre", hastaElCierre + "tormelin-store-ok-3.3", basura, true,
       false},
      {"otra versión y basura sin fin, largo enorme", enorme + "tormelin-store-ok-3.3", basura, true, false},
      {"otra versión y basura sin fin, troceada", troceada + trozo("tormelin-store-ok-3.3"), trozo(basura), true,
       false},
      {"la nuestra y basura sin fin", hastaElCierre + propia, basura, true, false},
      {"solo blancos sin fin", hastaElCierre, blancos, false, false},
      {"basura sin fin", hastaElCierre, basura, false, false},
      {"cabecera sin fin", "HTTP/1.1 200 OK\r\nX-Relleno: ", std::string(4096, 'x'), false, false},
      {"trozo de largo sin fin", troceada + "1", std::string(4096, '0'), false, false},
      {"extensión de trozo sin fin", troceada + "15;x=", std::string(4096, 'x'), false, false},
  };
  auto puertos = puertosLibres(casos.size());
  for (std::size_t i = 0; i < casos.size(); ++i) {
    const Caso& c = casos[i];
    SCOPED_TRACE(c.nombre);
    Par par(puertos[i], c.bytes, 0ms, c.relleno);
    // A deadline far beyond the time the answer needs: the probe decides on
    // the bytes it has, it does not sit out the deadline reading on.
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_EQ(tormelin::esNuestroPrograma(puertos[i], 10s), c.nuestro);
    EXPECT_EQ(tormelin::esVersionActual(puertos[i], 10s), c.actual);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 3s);
    // What the peer got out is what the system buffers took, not a stream
    // read for as long as it lasted.
    std::this_thread::sleep_for(100ms);
    EXPECT_LT(par.enviados(), 2 * (ochoMiB + 1) + 64u * 1024 * 1024);
  }
}

TEST(Salud, UnGoteoSinFinTerminaEnElPlazo) {
  // One blank now and then, never reaching 64 bytes: every read succeeds, so
  // only the whole-request deadline ends it, and what came until then counts.
  auto p = puertosLibres(1)[0];
  Par par(p, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\ntormelin-store-ok-3.4", 0ms, " ", 20ms);
  const auto inicio = std::chrono::steady_clock::now();
  EXPECT_TRUE(tormelin::esVersionActual(p, 400ms));
  const auto tardanza = std::chrono::steady_clock::now() - inicio;
  EXPECT_GE(tardanza, 350ms);
  EXPECT_LT(tardanza, 2s);
}

TEST(Arranque, PuertoLibreSirvePaginaYSalud) {
  PlataformaFalsa plataforma;
  auto puertos = puertosLibres(2);
  auto a = tormelin::iniciarServidor(plataforma, opciones(puertos));
  ASSERT_TRUE(a.sirve);
  EXPECT_EQ(a.url, url(puertos[0]));
  EXPECT_EQ(pedir(puertos[0], "/").body(), kPagina);
  EXPECT_EQ(pedir(puertos[0], "/__tormelin_salud").body(), "tormelin-store-ok-3.4");
  EXPECT_EQ(plataforma.terminaciones, 0);
}

TEST(Arranque, MismaVersionSeLeCedeElPuerto) {
  PlataformaFalsa plataforma;
  auto puertos = puertosLibres(2);
  auto primero = tormelin::iniciarServidor(plataforma, opciones(puertos));
  ASSERT_TRUE(primero.sirve);
  auto segundo = tormelin::iniciarServidor(plataforma, opciones(puertos));
  EXPECT_FALSE(segundo.sirve);
  EXPECT_EQ(segundo.servidor, nullptr);
  EXPECT_EQ(segundo.url, url(puertos[0]));
  EXPECT_EQ(plataforma.terminaciones, 0);
  // The running instance goes on serving.
  EXPECT_EQ(pedir(puertos[0], "/").body(), kPagina);
}

TEST(Arranque, OtraVersionSeTerminaYSeTomaSuPuerto) {
  for (const char* texto : {"tormelin-store-ok-3.3", "tormelin-store-ok"}) {
    SCOPED_TRACE(texto);
    PlataformaFalsa plataforma;
    auto puertos = puertosLibres(2);
    auto vieja = std::make_unique<Par>(puertos[0], respuestaHttp(200, texto));
    // The old instance needs a moment to die after the ending command.
    std::thread muerte;
    plataforma.alTerminar = [&] {
      muerte = std::thread([&] {
        std::this_thread::sleep_for(50ms);
        vieja->parar();
      });
    };
    auto a = tormelin::iniciarServidor(plataforma, opciones(puertos));
    muerte.join();
    EXPECT_EQ(plataforma.terminaciones, 1);
    ASSERT_TRUE(a.sirve);
    EXPECT_EQ(a.url, url(puertos[0]));
    EXPECT_EQ(pedir(puertos[0], "/__tormelin_salud").body(), "tormelin-store-ok-3.4");
  }
}

TEST(Arranque, UnParQueNoCallaSeJuzgaPorSusPrimerosBytes) {
  // An endless body announced with a length the parser would refuse to read.
  const std::string enorme = "HTTP/1.1 200 OK\r\nContent-Length: 1099511627776\r\n\r\n";
  struct Caso {
    const char* nombre;
    std::string bytes, relleno;
    bool entrega;  ///< hands over (true) or ends it and takes its port (false)
  };
  const std::vector<Caso> casos = {
      {"la nuestra y blancos sin fin", enorme + "tormelin-store-ok-3.4", std::string(4096, ' '), true},
      {"la nuestra en 8 MiB + 1",
       respuestaHttp(200, "tormelin-store-ok-3.4" + std::string(8 * 1024 * 1024 + 1 - 21, ' ')), "", true},
      {"otra versión y basura sin fin", enorme + "tormelin-store-ok-3.3", std::string(4096, '\x7f'), false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    PlataformaFalsa plataforma;
    auto puertos = puertosLibres(2);
    auto otro = std::make_unique<Par>(puertos[0], c.bytes, 0ms, c.relleno);
    plataforma.alTerminar = [&] { otro->parar(); };
    auto a = tormelin::iniciarServidor(plataforma, opciones(puertos));
    EXPECT_EQ(a.url, url(puertos[0]));
    EXPECT_EQ(a.sirve, !c.entrega);
    EXPECT_EQ(plataforma.terminaciones, c.entrega ? 0 : 1);
  }
}

TEST(Arranque, OtraVersionQueNoMuereLlevaAlSiguientePuerto) {
  PlataformaFalsa plataforma;
  auto puertos = puertosLibres(2);
  Par vieja(puertos[0], respuestaHttp(200, "tormelin-store-ok-3.3"));
  auto o = opciones(puertos);
  o.reintentos = 3;
  auto a = tormelin::iniciarServidor(plataforma, o);
  EXPECT_EQ(plataforma.terminaciones, 1);
  ASSERT_TRUE(a.sirve);
  EXPECT_EQ(a.url, url(puertos[1]));
}

TEST(Arranque, ProgramaAjenoLlevaAlSiguientePuerto) {
  struct Caso {
    const char* nombre;
    std::string bytes;
    std::chrono::milliseconds demora;
  };
  for (const Caso& c : {Caso{"otra respuesta", respuestaHttp(200, "hola"), 0ms},
                        Caso{"no es HTTP", "220 smtp listo\r\n", 0ms},
                        Caso{"responde tarde", respuestaHttp(200, "tormelin-store-ok-3.4"), 800ms}}) {
    SCOPED_TRACE(c.nombre);
    PlataformaFalsa plataforma;
    auto puertos = puertosLibres(2);
    Par ajeno(puertos[0], c.bytes, c.demora);
    auto a = tormelin::iniciarServidor(plataforma, opciones(puertos));
    ASSERT_TRUE(a.sirve);
    EXPECT_EQ(a.url, url(puertos[1]));
    EXPECT_EQ(plataforma.terminaciones, 0);
    EXPECT_EQ(pedir(puertos[1], "/").body(), kPagina);
  }
}

TEST(Arranque, TodoOcupadoSirveEnPuertoDelSistemaSinSalud) {
  PlataformaFalsa plataforma;
  auto puertos = puertosLibres(4);
  std::vector<std::unique_ptr<Par>> ajenos;
  for (auto p : puertos) ajenos.push_back(std::make_unique<Par>(p, respuestaHttp(200, "hola")));
  auto a = tormelin::iniciarServidor(plataforma, opciones(puertos));
  ASSERT_TRUE(a.sirve);
  unsigned short p = a.servidor->puerto();
  EXPECT_EQ(a.url, url(p));
  for (auto fijo : puertos) EXPECT_NE(p, fijo);
  EXPECT_EQ(pedir(p, "/").body(), kPagina);
  auto salud = pedir(p, "/__tormelin_salud");
  EXPECT_EQ(salud.result_int(), 404);
  EXPECT_EQ(salud.body(), "404 page not found\n");
}

TEST(Arranque, SinNingunPuertoNoHayUrl) {
  PlataformaFalsa plataforma;
  auto puertos = puertosLibres(3);
  std::vector<std::unique_ptr<Par>> ajenos;
  for (auto p : puertos) ajenos.push_back(std::make_unique<Par>(p, respuestaHttp(200, "hola")));
  auto o = opciones({puertos[0], puertos[1]});
  o.puertoSistema = puertos[2];  // not even the system's choice can be had
  auto a = tormelin::iniciarServidor(plataforma, o);
  EXPECT_FALSE(a.sirve);
  EXPECT_EQ(a.url, "");
  EXPECT_EQ(a.servidor, nullptr);
}

TEST(Arranque, ElPuertoDeUnaInstanciaTerminadaSePuedeTomarEnSeguida) {
  // The ended instance closed its side of a live connection first, which
  // leaves the port in TIME_WAIT; the new instance must still get it.
  PlataformaFalsa plataforma;
  auto puertos = puertosLibres(2);
  prueba::net::io_context ioc;
  prueba::tcp::socket cliente(ioc);
  {
    auto vieja = tormelin::iniciarServidor(plataforma, opciones(puertos));
    ASSERT_TRUE(vieja.sirve);
    cliente.connect({prueba::net::ip::make_address("127.0.0.1"), puertos[0]});
    http::request<http::empty_body> req{http::verb::get, "/__tormelin_salud", 11};
    http::write(cliente, req);
    boost::beast::flat_buffer b;
    http::response<http::string_body> r;
    http::read(cliente, b, r);
    ASSERT_TRUE(r.keep_alive());
  }
  std::this_thread::sleep_for(50ms);
  cliente.close();
  std::this_thread::sleep_for(50ms);
  auto nueva = tormelin::iniciarServidor(plataforma, opciones(puertos));
  ASSERT_TRUE(nueva.sirve);
  EXPECT_EQ(nueva.url, url(puertos[0]));
}

TEST(Http, RutasYCabeceras) {
  PlataformaFalsa plataforma;
  auto puertos = puertosLibres(5);
  std::vector<std::unique_ptr<Par>> ajenos;
  for (std::size_t i = 1; i < puertos.size(); ++i)
    ajenos.push_back(std::make_unique<Par>(puertos[i], respuestaHttp(200, "hola")));
  auto fijo = tormelin::iniciarServidor(plataforma, opciones({puertos[0]}));
  auto sistema = tormelin::iniciarServidor(plataforma, opciones({puertos[1]}));
  ASSERT_TRUE(fijo.sirve);
  ASSERT_TRUE(sistema.sirve);
  enum Cuerpo { Pagina, Salud, NoEsta };
  struct Caso {
    std::string ruta;
    Cuerpo fijo, sistema;
    http::verb metodo = http::verb::get;
  };
  const std::vector<Caso> casos = {
      {"/", Pagina, Pagina},
      {"/index.html", Pagina, Pagina},
      {"/?v=2", Pagina, Pagina},
      {"/index.html?v=2#x", Pagina, Pagina},
      {"/", Pagina, Pagina, http::verb::post},
      {"/index.html", Pagina, Pagina, http::verb::delete_},
      {"/Index.html", NoEsta, NoEsta},
      {"/index.html/", NoEsta, NoEsta},
      {"//", NoEsta, NoEsta},
      {"/index.htm", NoEsta, NoEsta},
      {"/favicon.ico", NoEsta, NoEsta},
      {"/__tormelin_salud", Salud, NoEsta},
      {"/__tormelin_salud?x=1", Salud, NoEsta},
      {"/__tormelin_salud", Salud, NoEsta, http::verb::post},
      {"/__tormelin_salud/", NoEsta, NoEsta},
      {"/__TORMELIN_SALUD", NoEsta, NoEsta},
  };
  for (const auto& c : casos) {
    for (auto [puerto, esperado] : {std::pair{fijo.servidor->puerto(), c.fijo},
                                    std::pair{sistema.servidor->puerto(), c.sistema}}) {
      SCOPED_TRACE(c.ruta + " en " + std::to_string(puerto) + " " + std::string(http::to_string(c.metodo)));
      auto r = pedir(puerto, c.ruta, c.metodo);
      switch (esperado) {
        case Pagina:
          EXPECT_EQ(r.result_int(), 200);
          EXPECT_EQ(r[http::field::content_type], "text/html; charset=utf-8");
          EXPECT_EQ(r[http::field::cache_control], "no-store");
          EXPECT_TRUE(r.body() == kPagina);
          break;
        case Salud:
          EXPECT_EQ(r.result_int(), 200);
          EXPECT_EQ(r[http::field::content_type], "text/plain; charset=utf-8");
          EXPECT_EQ(r.count(http::field::cache_control), 0u);
          EXPECT_EQ(r.body(), "tormelin-store-ok-3.4");
          break;
        case NoEsta:
          EXPECT_EQ(r.result_int(), 404);
          EXPECT_EQ(r[http::field::content_type], "text/plain; charset=utf-8");
          EXPECT_EQ(r.count(http::field::cache_control), 0u);
          EXPECT_EQ(r.body(), "404 page not found\n");
          break;
      }
    }
  }
}

TEST(Http, HeadYConexionesQueSiguenAbiertas) {
  PlataformaFalsa plataforma;
  auto puertos = puertosLibres(1);
  auto a = tormelin::iniciarServidor(plataforma, opciones(puertos));
  ASSERT_TRUE(a.sirve);
  prueba::net::io_context ioc;
  prueba::tcp::socket s(ioc);
  s.connect({prueba::net::ip::make_address("127.0.0.1"), puertos[0]});
  boost::beast::flat_buffer b;
  // HEAD gives the length but no body, and the same connection goes on.
  http::request<http::empty_body> head{http::verb::head, "/", 11};
  http::write(s, head);
  http::response_parser<http::empty_body> cabecera;
  cabecera.skip(true);
  http::read(s, b, cabecera);
  EXPECT_EQ(cabecera.get()[http::field::content_length], std::to_string(kPagina.size()));
  http::request<http::empty_body> get{http::verb::get, "/", 11};
  http::write(s, get);
  http::response_parser<http::string_body> pagina;
  pagina.body_limit(10'000'000);
  http::read(s, b, pagina);
  EXPECT_TRUE(pagina.get().body() == kPagina);
}

TEST(Http, UnaConexionLentaNoFrenaALasDemas) {
  PlataformaFalsa plataforma;
  auto puertos = puertosLibres(1);
  auto a = tormelin::iniciarServidor(plataforma, opciones(puertos));
  ASSERT_TRUE(a.sirve);
  prueba::net::io_context ioc;
  std::vector<prueba::tcp::socket> lentas;
  for (int i = 0; i < 20; ++i) {
    lentas.emplace_back(ioc);
    lentas.back().connect({prueba::net::ip::make_address("127.0.0.1"), puertos[0]});
    prueba::net::write(lentas.back(), prueba::net::buffer(std::string("GET / HTTP/1.1\r\nHo")));
  }
  EXPECT_EQ(pedir(puertos[0], "/__tormelin_salud").body(), "tormelin-store-ok-3.4");
}
