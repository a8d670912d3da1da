// tafel: the teacher's notes, over whatever the screen showed before.
#include "programs/tafel/tafel.h"

#include "viewer/viewer.h"

namespace tafel {

void Run() {
  viewer::ViewText(1, 1, 80, 25, "lehrer-1.asc", "");
}

}  // namespace tafel
