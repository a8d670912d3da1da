// Saving what the workshop paints: the names a painting may replace, and a save that keeps
// the picture when the file cannot be written.
#pragma once

#include <ctime>
#include <string>

namespace pinsel {

// Whether a mask may be saved as `name`: no file of that name is there, or a mask is (a
// regular file of exactly 4000 bytes). Any other file, a menu, a document, a folder, is
// not to be turned into a mask.
bool MayBecomeMask(const std::string& name);

// Tells the user, in the row under the name question in row `questionRow` (above it in the
// last row), that the name given is refused, so that the question can come again.
void RefuseName(int questionRow);

// SaveMask(name). When that ends the program with a runtime error, the screen, the picture
// just painted, is first written to a new rescue file, and the error's German line is
// followed by one that says where it is; the report and the exit code stay those of the
// failed save. When the rescue fails too, the error ends the program just as the save's.
//
// Rescue files go into the user's state folder: $XDG_STATE_HOME (when it is an absolute
// path), else ~/.local/state, and in it textmodus-kurs, made when missing, private to the
// user. The web page keeps nothing but its workspace, the current directory: there the
// rescue stands beside the masks.
void SaveMaskRescuing(const std::string& name);

// The rescue file's name for the mask `name` (code page 437) at local time `t`:
// NAME-YYYYMMDD-HHMMSS.mas, NAME the mask's name without its extension, each character
// that does not belong in a file name as "_" (ü, ä, ö as ue, ae, oe).
std::string RescueFileName(const std::string& name, const std::tm& t);

}  // namespace pinsel
