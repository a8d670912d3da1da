#pragma once

namespace kastanie {

void Run();

}  // namespace kastanie
