// The platform seam on Linux and other POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "plataforma.h"
#include "plataforma_posix.h"

extern char** environ;

namespace tormelin {

namespace posix {

std::string nombreEjecutable(long pid) {
  std::string enlace = "/proc/" + std::to_string(pid) + "/exe";
  char destino[4096];
  ssize_t n = readlink(enlace.c_str(), destino, sizeof destino - 1);
  if (n <= 0) return {};
  std::string ruta(destino, static_cast<std::size_t>(n));
  // An executable replaced on disk while running still is the same program.
  const std::string borrado = " (deleted)";
  if (ruta.size() > borrado.size() && ruta.compare(ruta.size() - borrado.size(), borrado.size(), borrado) == 0)
    ruta.resize(ruta.size() - borrado.size());
  return ruta.substr(ruta.find_last_of('/') + 1);
}

int terminarProcesosLlamados(const std::string& nombre, long excepto) {
  if (nombre.empty()) return 0;
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  int terminados = 0;
  while (dirent* entrada = readdir(proc)) {
    char* fin = nullptr;
    long pid = std::strtol(entrada->d_name, &fin, 10);
    if (pid <= 0 || *fin != '\0' || pid == excepto) continue;
    if (nombreEjecutable(pid) != nombre) continue;
    if (kill(static_cast<pid_t>(pid), SIGKILL) == 0) ++terminados;
  }
  closedir(proc);
  return terminados;
}

std::vector<std::string> carpetasDePath(const std::string& path) {
  std::vector<std::string> carpetas;
  std::size_t inicio = 0;
  while (inicio <= path.size()) {
    std::size_t fin = path.find(':', inicio);
    if (fin == std::string::npos) fin = path.size();
    std::string carpeta = path.substr(inicio, fin - inicio);
    if (!carpeta.empty() && carpeta[0] == '/') carpetas.push_back(carpeta);
    inicio = fin + 1;
  }
  return carpetas;
}

}  // namespace posix

namespace {

void reapEnHilo(pid_t pid) {
  std::thread([pid] {
    int estado;
    while (waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

class PlataformaPosix final : public Plataforma {
public:
  std::string entorno(const std::string& nombre) const override {
    const char* v = std::getenv(nombre.c_str());
    return v ? v : "";
  }

  std::string carpetaConfiguracion() const override {
    std::string home = entorno("HOME");
    return home.empty() ? "" : unirRuta({home, ".config"});
  }

  std::string carpetaTemporal() const override {
    std::string tmp = entorno("TMPDIR");
    return tmp.empty() ? "/tmp" : tmp;
  }

  std::string unirRuta(const std::vector<std::string>& partes) const override {
    std::filesystem::path ruta;
    for (const auto& p : partes) ruta /= p;
    std::string limpia = ruta.lexically_normal().string();
    while (limpia.size() > 1 && limpia.back() == '/') limpia.pop_back();
    return limpia;
  }

  std::string nombreArchivo(const std::string& ruta) const override {
    return ruta.substr(ruta.find_last_of('/') + 1);
  }

  void crearCarpetas(const std::string& ruta) const override {
    std::string parcial;
    std::size_t i = 0;
    while (i != std::string::npos) {
      i = ruta.find('/', i + 1);
      parcial = ruta.substr(0, i);
      if (!parcial.empty()) mkdir(parcial.c_str(), 0755);
    }
  }

  bool existe(const std::string& ruta) const override {
    struct stat st;
    return stat(ruta.c_str(), &st) == 0;
  }

  long pidPropio() const override { return static_cast<long>(getpid()); }

  bool iniciarProceso(const std::string& programa, const std::vector<std::string>& argumentos, bool /*oculto*/,
                      Espera espera) const override {
    std::string ruta = programa;
    if (ruta.find('/') == std::string::npos) {
      ruta.clear();
      for (const auto& carpeta : posix::carpetasDePath(entorno("PATH"))) {
        std::string candidata = carpeta + "/" + programa;
        if (access(candidata.c_str(), X_OK) == 0) {
          ruta = candidata;
          break;
        }
      }
      if (ruta.empty()) return false;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(ruta.c_str()));
    for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The started program is quiet and in a process group of its own, so that
    // Ctrl-C on the Launcher's terminal does not take the window with it.
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addopen(&acciones, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&acciones, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t atributos;
    posix_spawnattr_init(&atributos);
    posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&atributos, 0);
    pid_t pid = 0;
    int error = posix_spawn(&pid, ruta.c_str(), &acciones, &atributos, argv.data(), environ);
    posix_spawnattr_destroy(&atributos);
    posix_spawn_file_actions_destroy(&acciones);
    if (error != 0) return false;

    if (espera == Espera::Terminar) {
      int estado;
      while (waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
      }
    } else {
      // Nobody else would collect it: reap it so no zombie is left behind.
      reapEnHilo(pid);
    }
    return true;
  }

  void terminarOtrasInstancias() const override {
    posix::terminarProcesosLlamados(posix::nombreEjecutable(getpid()), getpid());
  }

  std::vector<std::string> candidatosNavegador() const override {
    std::vector<std::string> crudos;
    const auto carpetas = posix::carpetasDePath(entorno("PATH"));
    for (const auto& nombre : nombresNavegador())
      for (const auto& carpeta : carpetas) crudos.push_back(carpeta + "/" + nombre);
    return crudos;
  }

  std::vector<std::string> nombresNavegador() const override {
    return {"microsoft-edge-stable", "microsoft-edge", "google-chrome-stable", "google-chrome",
            "chromium",              "chromium-browser"};
  }

  std::string abridorPorDefecto() const override { return "xdg-open"; }
  std::vector<std::string> argumentosAbridor() const override { return {}; }
  std::string variableBaseDatos() const override { return "XDG_CONFIG_HOME"; }

  void prepararEscucha(std::uintptr_t socketNativo) const override {
    int fd = static_cast<int>(socketNativo);
    // Started browsers must not inherit the listener: they would keep the
    // port after this process ends.
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    // Here SO_REUSEADDR never lets two listeners share a port; it only lets a
    // new instance take the port of one just ended whose closed connections
    // linger in TIME_WAIT, as happens when an old version is replaced.
    int si = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &si, sizeof si);
  }
};

}  // namespace

const Plataforma& plataformaReal() {
  static const PlataformaPosix plataforma;
  return plataforma;
}

}  // namespace tormelin
