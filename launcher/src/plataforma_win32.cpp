// The platform seam on Windows. Every system call goes through the wide
// (UTF-16) API, so user folders with "ñ" or accents work; the rest of the
// Launcher speaks UTF-8 and converts only here.
#include "plataforma.h"
#include "texto_windows.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>  // before windows.h, which would pull in the old winsock
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <thread>

namespace tormelin {
namespace {

std::wstring ancho(const std::string& texto) {
  if (texto.empty()) return {};
  const int largo = MultiByteToWideChar(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), nullptr, 0);
  if (largo <= 0) return {};
  std::wstring salida(static_cast<std::size_t>(largo), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), salida.data(), largo);
  return salida;
}

std::string estrecho(const std::wstring& texto) {
  if (texto.empty()) return {};
  const int largo = WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), nullptr, 0,
                                        nullptr, nullptr);
  if (largo <= 0) return {};
  std::string salida(static_cast<std::size_t>(largo), '\0');
  WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), salida.data(), largo, nullptr,
                      nullptr);
  return salida;
}

std::string variable(const std::string& nombre) {
  const std::wstring clave = ancho(nombre);
  std::wstring valor(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(clave.c_str(), valor.data(), static_cast<DWORD>(valor.size()));
    if (n == 0) return {};  // unset, or set to the empty text
    if (n < valor.size()) {
      valor.resize(n);
      return estrecho(valor);
    }
    valor.resize(n);  // n counts the terminating null when the buffer was short
  }
}

std::string carpetaSistema() {
  wchar_t ruta[MAX_PATH + 1];
  const UINT n = GetSystemDirectoryW(ruta, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return {};
  return estrecho(std::wstring(ruta, n));
}

bool esArchivo(const std::string& ruta) {
  const DWORD atributos = GetFileAttributesW(ancho(ruta).c_str());
  return atributos != INVALID_FILE_ATTRIBUTES && !(atributos & FILE_ATTRIBUTE_DIRECTORY);
}

// A bare program name ("taskkill", "rundll32") is looked up in the system
// folder first and then in the absolute folders of PATH. The search of
// CreateProcessW itself would also try this executable's own folder and the
// current folder, where anyone could drop a "taskkill.exe" of their own.
std::string buscarPrograma(const std::string& nombre) {
  for (const auto& ruta : windows::rutasDePrograma(nombre, carpetaSistema(), variable("PATH"))) {
    if (esArchivo(ruta)) return ruta;
  }
  return {};
}

class PlataformaWin32 final : public Plataforma {
public:
  std::string entorno(const std::string& nombre) const override { return variable(nombre); }

  std::string carpetaConfiguracion() const override {
    PWSTR ruta = nullptr;
    std::string salida;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &ruta)) && ruta) {
      salida = estrecho(ruta);
    }
    CoTaskMemFree(ruta);
    return salida;
  }

  std::string carpetaTemporal() const override {
    std::wstring ruta(MAX_PATH + 1, L'\0');
    DWORD n = GetTempPathW(static_cast<DWORD>(ruta.size()), ruta.data());
    if (n > ruta.size()) {
      ruta.resize(n);
      n = GetTempPathW(static_cast<DWORD>(ruta.size()), ruta.data());
    }
    if (n == 0 || n > ruta.size()) return "C:\\Windows\\Temp";
    ruta.resize(n);
    return windows::limpiarRuta(estrecho(ruta));
  }

  std::string unirRuta(const std::vector<std::string>& partes) const override { return windows::unirRuta(partes); }

  std::string nombreArchivo(const std::string& ruta) const override { return windows::nombreArchivo(ruta); }

  void crearCarpetas(const std::string& ruta) const override {
    // Windows has no permission bits to give; existing folders and refusals
    // are simply passed over.
    for (const auto& carpeta : windows::carpetasPorCrear(ruta)) {
      CreateDirectoryW(ancho(carpeta).c_str(), nullptr);
    }
  }

  bool existe(const std::string& ruta) const override {
    return !ruta.empty() && GetFileAttributesW(ancho(ruta).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  long pidPropio() const override { return static_cast<long>(GetCurrentProcessId()); }

  bool iniciarProceso(const std::string& programa, const std::vector<std::string>& argumentos, bool oculto,
                      Espera espera) const override {
    const std::string ejecutable = windows::esNombreSuelto(programa) ? buscarPrograma(programa) : programa;
    if (ejecutable.empty()) return false;
    const std::wstring aplicacion = ancho(ejecutable);
    std::wstring linea = ancho(windows::lineaDeComandos(ejecutable, argumentos));

    STARTUPINFOW inicio{};
    inicio.cb = sizeof(inicio);
    if (oculto) {
      inicio.dwFlags = STARTF_USESHOWWINDOW;
      inicio.wShowWindow = SW_HIDE;
    }
    PROCESS_INFORMATION proceso{};
    if (!CreateProcessW(aplicacion.c_str(), linea.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &inicio,
                        &proceso)) {
      return false;
    }
    CloseHandle(proceso.hThread);
    switch (espera) {
      case Espera::Ninguna:
        CloseHandle(proceso.hProcess);
        break;
      case Espera::Terminar:
        WaitForSingleObject(proceso.hProcess, INFINITE);
        CloseHandle(proceso.hProcess);
        break;
      case Espera::EnHilo: {
        HANDLE manija = proceso.hProcess;
        std::thread([manija] {
          WaitForSingleObject(manija, INFINITE);
          CloseHandle(manija);
        }).detach();
        break;
      }
    }
    return true;
  }

  void terminarOtrasInstancias() const override {
    // The filter keeps this very process alive; the image name reaches every
    // other copy, whatever port it serves.
    iniciarProceso("taskkill",
                   {"/F", "/IM", "Tormelin-Store-Programa.exe", "/FI", "PID ne " + std::to_string(pidPropio())},
                   true, Espera::Terminar);
  }

  std::vector<std::string> candidatosNavegador() const override {
    std::vector<std::string> candidatos;
    for (const char* raiz : {"ProgramFiles(x86)", "ProgramFiles", "LOCALAPPDATA"}) {
      const std::string valor = variable(raiz);
      if (valor.empty()) continue;
      candidatos.push_back(windows::unirRuta({valor, "Microsoft", "Edge", "Application", "msedge.exe"}));
      candidatos.push_back(windows::unirRuta({valor, "Google", "Chrome", "Application", "chrome.exe"}));
    }
    return candidatos;
  }

  std::vector<std::string> nombresNavegador() const override { return {"msedge.exe", "chrome.exe"}; }

  std::string abridorPorDefecto() const override { return "rundll32"; }

  std::vector<std::string> argumentosAbridor() const override { return {"url.dll,FileProtocolHandler"}; }

  std::string variableBaseDatos() const override { return "APPDATA"; }

  void prepararEscucha(std::uintptr_t socketNativo) const override {
    const SOCKET socket = static_cast<SOCKET>(socketNativo);
    // Without it Windows lets a program with SO_REUSEADDR bind the same port
    // and steal the connections; with it a busy port really refuses the bind.
    BOOL exclusivo = TRUE;
    setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusivo),
               sizeof(exclusivo));
    // A browser started later must not keep the listener alive after we end.
    SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
  }
};

}  // namespace

const Plataforma& plataformaReal() {
  static const PlataformaWin32 plataforma;
  return plataforma;
}

}  // namespace tormelin
