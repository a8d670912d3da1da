#pragma once

namespace tafel {

void Run();

}  // namespace tafel
