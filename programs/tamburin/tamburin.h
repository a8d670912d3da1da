#pragma once

namespace tamburin {

void Run();

}  // namespace tamburin
