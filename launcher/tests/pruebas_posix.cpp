// The POSIX seam, against the real system: browser discovery on PATH, the
// profile folder, starting a browser and ending other instances.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "lanzador.h"
#include "plataforma_posix.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct CarpetaTemporal {
  fs::path ruta;
  CarpetaTemporal() {
    std::string plantilla = (fs::temp_directory_path() / "tormelin-prueba-XXXXXX").string();
    ruta = mkdtemp(plantilla.data());
  }
  ~CarpetaTemporal() {
    std::error_code ec;
    fs::remove_all(ruta, ec);
  }
};

void guion(const fs::path& ruta, const std::string& cuerpo) {
  fs::create_directories(ruta.parent_path());
  std::ofstream(ruta) << "#!/bin/sh\n" << cuerpo << "\n";
  fs::permissions(ruta, fs::perms::owner_all);
}

bool vive(pid_t pid) {
  int estado;
  return waitpid(pid, &estado, WNOHANG) == 0;
}

pid_t lanzar(const fs::path& programa) {
  pid_t pid = fork();
  if (pid == 0) {
    execl(programa.c_str(), programa.c_str(), "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

}  // namespace

TEST(Posix, CarpetasDePathSoloAbsolutas) {
  EXPECT_EQ(tormelin::posix::carpetasDePath("/a::b:/c/d:"), (std::vector<std::string>{"/a", "/c/d"}));
  EXPECT_TRUE(tormelin::posix::carpetasDePath("").empty());
}

TEST(Posix, NavegadoresEnPathPorOrdenDePreferencia) {
  CarpetaTemporal t;
  for (auto n : {"chromium", "google-chrome"}) guion(t.ruta / "a" / n, "exit 0");
  for (auto n : {"microsoft-edge", "chromium-browser", "google-chrome"}) guion(t.ruta / "b" / n, "exit 0");
  std::string a = (t.ruta / "a").string(), b = (t.ruta / "b").string();
  setenv("PATH", (a + ":" + b + ":" + a).c_str(), 1);
  EXPECT_EQ(tormelin::buscarNavegadores(tormelin::plataformaReal()),
            (std::vector<std::string>{b + "/microsoft-edge", a + "/google-chrome", b + "/google-chrome",
                                      a + "/chromium", b + "/chromium-browser"}));
}

TEST(Posix, CarpetaDatosConSusAlternativas) {
  CarpetaTemporal t;
  const auto& p = tormelin::plataformaReal();
  setenv("XDG_CONFIG_HOME", (t.ruta / "xdg").c_str(), 1);
  setenv("HOME", (t.ruta / "casa").c_str(), 1);
  setenv("TMPDIR", (t.ruta / "tmp").c_str(), 1);
  EXPECT_EQ(tormelin::carpetaDatos(p), (t.ruta / "xdg/TormelinStore/Perfil").string());
  setenv("XDG_CONFIG_HOME", "", 1);
  auto enCasa = tormelin::carpetaDatos(p);
  EXPECT_EQ(enCasa, (t.ruta / "casa/.config/TormelinStore/Perfil").string());
  struct stat st;
  ASSERT_EQ(stat(enCasa.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  unsetenv("HOME");
  EXPECT_EQ(tormelin::carpetaDatos(p), (t.ruta / "tmp/TormelinStore/Perfil").string());
  EXPECT_TRUE(fs::is_directory(t.ruta / "tmp/TormelinStore/Perfil"));
}

TEST(Posix, AbreElNavegadorConSuPerfil) {
  CarpetaTemporal t;
  auto salida = t.ruta / "argumentos";
  // The first candidate cannot be run; the second writes what it was given.
  guion(t.ruta / "bin/microsoft-edge", "exit 0");
  fs::permissions(t.ruta / "bin/microsoft-edge", fs::perms::owner_read);
  guion(t.ruta / "bin/chromium", "for a in \"$@\"; do echo \"$a\"; done > '" + salida.string() + ".tmp'; /bin/mv '" +
                                     salida.string() + ".tmp' '" + salida.string() + "'");
  setenv("PATH", (t.ruta / "bin").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (t.ruta / "cfg").c_str(), 1);
  tormelin::abrirVentana(tormelin::plataformaReal(), "http://127.0.0.1:46123/");
  for (int i = 0; i < 200 && !fs::exists(salida); ++i) std::this_thread::sleep_for(10ms);
  std::ifstream f(salida);
  std::stringstream leido;
  leido << f.rdbuf();
  EXPECT_EQ(leido.str(), "--app=http://127.0.0.1:46123/\n--user-data-dir=" + (t.ruta / "cfg").string() +
                             "/TormelinStore/Perfil\n--no-first-run\n--no-default-browser-check\n"
                             "--window-size=1500,950\n");
  EXPECT_TRUE(fs::is_directory(t.ruta / "cfg/TormelinStore/Perfil"));
}

TEST(Posix, TerminaSoloLasOtrasInstancias) {
  CarpetaTemporal t;
  // A name longer than the 15 characters the kernel keeps as comm.
  const std::string nombre = "Tormelin-Store-Prueba-" + std::to_string(getpid());
  fs::copy_file("/bin/sleep", t.ruta / nombre);
  fs::copy_file("/bin/sleep", t.ruta / (nombre + "-otro"));
  fs::create_directories(t.ruta / "otra");
  fs::copy_file("/bin/sleep", t.ruta / "otra" / nombre);
  pid_t propia = lanzar(t.ruta / nombre);
  pid_t otra = lanzar(t.ruta / "otra" / nombre);  // same file name, other folder
  pid_t ajena = lanzar(t.ruta / (nombre + "-otro"));
  for (int i = 0; i < 200 && tormelin::posix::nombreEjecutable(ajena) != nombre + "-otro"; ++i)
    std::this_thread::sleep_for(5ms);
  while (tormelin::posix::nombreEjecutable(propia) != nombre || tormelin::posix::nombreEjecutable(otra) != nombre)
    std::this_thread::sleep_for(5ms);

  EXPECT_EQ(tormelin::posix::terminarProcesosLlamados(nombre, propia), 1);
  int estado = 0;
  ASSERT_EQ(waitpid(otra, &estado, 0), otra);
  EXPECT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL);
  EXPECT_TRUE(vive(propia));
  EXPECT_TRUE(vive(ajena));
  kill(propia, SIGKILL);
  kill(ajena, SIGKILL);
  waitpid(propia, &estado, 0);
  waitpid(ajena, &estado, 0);
}
