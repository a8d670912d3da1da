#pragma once

namespace falter {

// The hot-zone menu: shows the mask "falter.mas" and answers each click or key with the
// number of the field it chose ("?" for none) in one fixed cell, until Esc.
void Run();

}  // namespace falter
