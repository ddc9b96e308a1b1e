// The printf formats shared by the reports: result lines by their number of
// decimals, history cells by theirs.
#ifndef DORVIK_REPORT_FORMATS_H
#define DORVIK_REPORT_FORMATS_H

namespace dorvik {

constexpr const char* kResult4 = "%*s = %-.4lf \n";
constexpr const char* kResult3 = "%*s = %-.3lf \n";
constexpr const char* kResult2 = "%*s = %-.2lf \n";

constexpr const char* kCell5 = "%*.5lf";
constexpr const char* kCell4 = "%*.4lf";
constexpr const char* kCell3 = "%*.3lf";
constexpr const char* kCell2 = "%*.2lf";

}  // namespace dorvik

#endif
