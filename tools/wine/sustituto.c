/* Stand-in for a program the Launcher starts (taskkill, rundll32, msedge)
 * in the Wine smoke test: it records how it was started and ends at once.
 * C:\registro-<own file name>.txt gets the start-up flags on the first line,
 * then every argument after the program name, one per line, in UTF-8, as
 * CommandLineToArgvW splits the command line. C:\registro-<name>.padre.txt
 * gets the id of the process that started it. */
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>
#include <stdio.h>
#include <wchar.h>

static void escribir(HANDLE archivo, const wchar_t* texto) {
  char bytes[4096];
  int n = WideCharToMultiByte(CP_UTF8, 0, texto, -1, bytes, sizeof bytes, NULL, NULL);
  DWORD escritos;
  if (n > 1) WriteFile(archivo, bytes, (DWORD)(n - 1), &escritos, NULL);
  WriteFile(archivo, "\n", 1, &escritos, NULL);
}

int WINAPI wWinMain(HINSTANCE instancia, HINSTANCE previa, PWSTR linea, int mostrar) {
  (void)instancia; (void)previa; (void)linea; (void)mostrar;
  wchar_t modulo[MAX_PATH];
  GetModuleFileNameW(NULL, modulo, MAX_PATH);
  const wchar_t* nombre = wcsrchr(modulo, L'\\');
  nombre = nombre ? nombre + 1 : modulo;
  wchar_t ruta[MAX_PATH + 32];
  swprintf(ruta, MAX_PATH + 32, L"C:\\registro-%ls.txt", nombre);

  STARTUPINFOW inicio;
  GetStartupInfoW(&inicio);
  wchar_t primera[64];
  swprintf(primera, 64, L"flags=%lu show=%u", (unsigned long)inicio.dwFlags, (unsigned)inicio.wShowWindow);

  int cuenta = 0;
  wchar_t** argumentos = CommandLineToArgvW(GetCommandLineW(), &cuenta);
  /* written under a temporary name and renamed, so a watcher never reads half a record */
  wchar_t temporal[MAX_PATH + 40];
  swprintf(temporal, MAX_PATH + 40, L"%ls.tmp", ruta);
  HANDLE archivo = CreateFileW(temporal, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (archivo == INVALID_HANDLE_VALUE) return 1;
  escribir(archivo, primera);
  for (int i = 1; argumentos && i < cuenta; ++i) escribir(archivo, argumentos[i]);
  CloseHandle(archivo);

  DWORD padre = 0;
  HANDLE foto = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W proceso = {0};
  proceso.dwSize = sizeof proceso;
  if (foto != INVALID_HANDLE_VALUE && Process32FirstW(foto, &proceso)) {
    do {
      if (proceso.th32ProcessID == GetCurrentProcessId()) padre = proceso.th32ParentProcessID;
    } while (Process32NextW(foto, &proceso));
  }
  if (foto != INVALID_HANDLE_VALUE) CloseHandle(foto);
  wchar_t rutaPadre[MAX_PATH + 40], textoPadre[32];
  swprintf(rutaPadre, MAX_PATH + 40, L"C:\\registro-%ls.padre.txt", nombre);
  swprintf(textoPadre, 32, L"%lu", (unsigned long)padre);
  HANDLE archivoPadre = CreateFileW(rutaPadre, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (archivoPadre != INVALID_HANDLE_VALUE) {
    escribir(archivoPadre, textoPadre);
    CloseHandle(archivoPadre);
  }
  MoveFileExW(temporal, ruta, MOVEFILE_REPLACE_EXISTING);
  return 0;
}
