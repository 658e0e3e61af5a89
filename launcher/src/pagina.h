// The built page, assembled into the executable by pagina.s.
#pragma once

#include <string_view>

extern "C" const char tormelin_pagina_inicio[];
extern "C" const char tormelin_pagina_fin[];

namespace tormelin {
inline std::string_view paginaIncrustada() {
  return std::string_view(tormelin_pagina_inicio,
                          static_cast<std::size_t>(tormelin_pagina_fin - tormelin_pagina_inicio));
}
}  // namespace tormelin
