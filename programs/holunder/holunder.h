#pragma once

namespace holunder {

// The advertisement band: a brown frame of full blocks over rows 4 to 10, in which two
// red lines of text slide nine columns to the right one after the other, then a wait for
// Enter with the typed keys echoed at column 1 of row 9. The screen is left as it is.
void Run();

}  // namespace holunder
