// The one seam between the Launcher's logic and the operating system.
// plataforma_posix.cpp and plataforma_win32.cpp implement it; the logic holds
// no platform conditionals, and its tests pass a fake. The Windows text rules
// the Win32 file relies on (quoting, paths, PATH) live in texto_windows.h,
// free of Windows headers, so that they are tested on every platform.
#pragma once

#include <cstdint>

#include <string>
#include <vector>

namespace tormelin {

/// How a started process is waited for.
enum class Espera {
  Ninguna,  ///< start it and forget it
  Terminar, ///< block until it ends
  EnHilo,   ///< reap it in a thread of its own, do not block
};

class Plataforma {
public:
  virtual ~Plataforma() = default;

  /// Value of an environment variable, empty when unset.
  virtual std::string entorno(const std::string& nombre) const = 0;
  /// The user's configuration folder as the platform reports it; empty on failure.
  virtual std::string carpetaConfiguracion() const = 0;
  /// The system's temporary folder.
  virtual std::string carpetaTemporal() const = 0;
  /// Joins path components with the platform's rules and cleans the result.
  virtual std::string unirRuta(const std::vector<std::string>& partes) const = 0;
  /// Last component of a path (platform separators).
  virtual std::string nombreArchivo(const std::string& ruta) const = 0;
  /// Creates the folder and every missing parent (mode 0755); errors ignored.
  virtual void crearCarpetas(const std::string& ruta) const = 0;
  /// Whether asking the file system for the entry succeeds.
  virtual bool existe(const std::string& ruta) const = 0;
  /// This process's id.
  virtual long pidPropio() const = 0;
  /// Starts a program (a full path, or a bare name searched by the platform),
  /// with the hide-window start-up flag when `oculto`. True when it started.
  virtual bool iniciarProceso(const std::string& programa, const std::vector<std::string>& argumentos,
                              bool oculto, Espera espera) const = 0;
  /// Forcibly ends every other process of this executable's image; never any other process.
  virtual void terminarOtrasInstancias() const = 0;
  /// Raw browser candidates in the order to examine them, and the file names
  /// whose passes fix the final order (see buscarNavegadores).
  virtual std::vector<std::string> candidatosNavegador() const = 0;
  virtual std::vector<std::string> nombresNavegador() const = 0;
  /// The last-resort opener of a URL in the user's default browser:
  /// program and arguments (the URL is appended by the caller).
  virtual std::string abridorPorDefecto() const = 0;
  virtual std::vector<std::string> argumentosAbridor() const = 0;
  /// Environment variable that names the profile base folder before asking the platform.
  virtual std::string variableBaseDatos() const = 0;
  /// Readies a freshly opened listening socket (its native handle) before it is
  /// bound: a port that another program listens on must refuse the bind, the
  /// port of an instance that was just ended must be bindable at once, and the
  /// socket must not be inherited by programs this process starts.
  virtual void prepararEscucha(std::uintptr_t socketNativo) const = 0;
};

/// The real platform of this build.
const Plataforma& plataformaReal();

}  // namespace tormelin
