// Windows command-line and path text rules, kept free of Windows headers so
// that they build and are tested on any platform. All texts are UTF-8; the
// Win32 file converts to UTF-16 only at the system-call boundary.
#pragma once

#include <string>
#include <vector>

namespace tormelin::windows {

/// One argument quoted so that CommandLineToArgvW (and the C runtime) hands it
/// back unchanged: left bare when it has no blank and no quote, otherwise
/// wrapped in quotes with backslashes doubled only where they precede a quote.
std::string citarArgumento(const std::string& argumento);

/// The full command line for CreateProcessW: the program (always quoted, as the
/// first token is parsed without backslash escapes) and every argument quoted.
std::string lineaDeComandos(const std::string& programa, const std::vector<std::string>& argumentos);

/// Length of the volume name at the start of a path: "C:" or "\\host\share".
std::size_t largoVolumen(const std::string& ruta);

/// Cleans a path lexically: '/' becomes '\', repeated separators and "."
/// components go, ".." removes the component before it; "." when nothing is left.
std::string limpiarRuta(const std::string& ruta);

/// Joins the non-empty components with '\' and cleans the result; empty when
/// every component is empty.
std::string unirRuta(const std::vector<std::string>& partes);

/// Last component of a path ("." for an empty path, "\" for a bare root).
std::string nombreArchivo(const std::string& ruta);

/// The folders to create, parent first, so that `ruta` exists afterwards
/// (the volume and the root are never in the list).
std::vector<std::string> carpetasPorCrear(const std::string& ruta);

/// The absolute folders of a PATH value, in order. Entries are split at ';'
/// except inside double quotes, which are then removed ("C:\a;b" is one
/// folder); empty entries and relative ones ("bin", "C:bin", "\bin", ".") are
/// skipped, so that a program is never looked up in the current folder.
std::vector<std::string> carpetasDePath(const std::string& path);

/// Where to look for a bare program name, in order: the system folder, then
/// the absolute folders of PATH; ".exe" is added to a name without extension.
std::vector<std::string> rutasDePrograma(const std::string& nombre, const std::string& carpetaSistema,
                                         const std::string& path);

/// Whether a program name is bare (no volume and no separator), so that it
/// must be looked up rather than used as it stands.
bool esNombreSuelto(const std::string& programa);

}  // namespace tormelin::windows
