// Pieces of the POSIX platform that the tests reach directly.
#pragma once

#include <string>
#include <vector>

namespace tormelin::posix {

/// Executable file name of a process as /proc/<pid>/exe names it (not the
/// truncated comm); empty when it cannot be read.
std::string nombreEjecutable(long pid);
/// Sends SIGKILL to every process but `excepto` whose executable file name is
/// `nombre`. Returns how many were signalled.
int terminarProcesosLlamados(const std::string& nombre, long excepto);
/// Absolute folders of a PATH value, in order (empty and relative entries are
/// skipped: a browser is never started from the current folder).
std::vector<std::string> carpetasDePath(const std::string& path);

}  // namespace tormelin::posix
