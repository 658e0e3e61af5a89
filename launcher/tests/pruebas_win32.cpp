// The Win32 seam on a real (Wine) Windows API: the wide-character round trips
// with "ñ" and accents, folder creation, look-ups and process start with the
// quoting read back by the system's own CommandLineToArgvW.
// Cross-built and run by tools/wine-smoke.sh, next to the stand-in program
// C:\Datos Peña\eco.exe that records how it was started (tools/wine/sustituto.c).
#include "plataforma.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

int fallas = 0;

void comprobar(bool bien, const std::string& que) {
  if (!bien) {
    ++fallas;
    std::printf("FALLA: %s\n", que.c_str());
  }
}

std::vector<std::string> leerRegistro(const char* ruta) {
  std::vector<std::string> lineas;
  for (int i = 0; i < 100 && GetFileAttributesA(ruta) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
  {
    std::ifstream archivo(ruta, std::ios::binary);
    std::string linea;
    while (std::getline(archivo, linea)) lineas.push_back(linea);
  }  // closed first: Windows does not delete an open file
  comprobar(DeleteFileA(ruta), std::string("borrar ") + ruta);
  return lineas;
}

}  // namespace

int main() {
  const tormelin::Plataforma& p = tormelin::plataformaReal();
  const std::string base = "C:\\Datos Pe\xc3\xb1" "a\\A\xc3\xb1o";  // C:\Datos Peña\Año

  // Environment: UTF-16 in the system, UTF-8 out, long values too.
  SetEnvironmentVariableW(L"TORMELIN_PRUEBA", L"C:\\Datos Pe\u00f1a\\A\u00f1o");
  comprobar(p.entorno("TORMELIN_PRUEBA") == base, "entorno con \xc3\xb1: " + p.entorno("TORMELIN_PRUEBA"));
  const std::wstring largo(700, L'\u00e9');
  SetEnvironmentVariableW(L"TORMELIN_LARGO", largo.c_str());
  comprobar(p.entorno("TORMELIN_LARGO").size() == 1400, "variable larga");
  comprobar(p.entorno("TORMELIN_NO_EXISTE").empty(), "variable ausente");

  // Folders: the created path holds the real characters, not their bytes.
  const std::string perfil = p.unirRuta({base, "TormelinStore", "Perfil"});
  p.crearCarpetas(perfil);
  p.crearCarpetas(perfil);  // again: an existing folder is no error
  const DWORD atributos = GetFileAttributesW(L"C:\\Datos Pe\u00f1a\\A\u00f1o\\TormelinStore\\Perfil");
  comprobar(atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY), "carpeta con \xc3\xb1");
  comprobar(p.existe(perfil), "existe la carpeta de perfil");
  comprobar(!p.existe("C:\\no\\existe\\msedge.exe"), "no existe lo ausente");
  comprobar(!p.existe(""), "la ruta vacía no existe");

  const std::string configuracion = p.carpetaConfiguracion();
  comprobar(!configuracion.empty() && p.existe(configuracion), "carpeta de configuración: " + configuracion);
  const std::string temporal = p.carpetaTemporal();
  comprobar(!temporal.empty() && p.existe(temporal) && temporal.back() != '\\', "carpeta temporal: " + temporal);

  // Processes: arguments reach the program exactly, the flag only when asked.
  const std::string eco = "C:\\Datos Pe\xc3\xb1" "a\\eco.exe";
  const std::vector<std::string> argumentos = {
      "--user-data-dir=" + perfil, "con espacio", "comilla \" dentro", "fin con barra\\", "", "\xc3\xb1" "and\xc3\xba"};
  comprobar(p.iniciarProceso(eco, argumentos, true, tormelin::Espera::Terminar), "arranca eco oculto");
  std::vector<std::string> esperado = {"flags=1 show=0"};
  esperado.insert(esperado.end(), argumentos.begin(), argumentos.end());
  comprobar(leerRegistro("C:\\registro-eco.exe.txt") == esperado, "argumentos y bandera de eco oculto");

  comprobar(p.iniciarProceso(eco, {"visible"}, false, tormelin::Espera::EnHilo), "arranca eco en hilo");
  const auto visible = leerRegistro("C:\\registro-eco.exe.txt");
  comprobar(visible.size() == 2 && visible[0].rfind("flags=0 ", 0) == 0 && visible[1] == "visible",
            "sin bandera cuando no se pide: " + (visible.empty() ? std::string("(nada)") : visible[0]));

  comprobar(!p.iniciarProceso("C:\\no\\existe\\msedge.exe", {}, true, tormelin::Espera::Ninguna),
            "un programa ausente no arranca");
  comprobar(!p.iniciarProceso("programa-que-no-existe", {}, true, tormelin::Espera::Ninguna),
            "un nombre suelto ausente no arranca");

  std::printf(fallas ? "%d fallas\n" : "ok\n", fallas);
  return fallas ? 1 : 0;
}
