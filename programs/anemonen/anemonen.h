#pragma once

namespace anemonen {

void Run();

}  // namespace anemonen
