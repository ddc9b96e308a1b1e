// printResults: the report of the getARL procedure (ARL and its SE).
#include <iterator>

#include "../entry_points.h"
#include "report_formats.h"
#include "report_layout.h"

namespace {

const dorvik::ResultLine kResults[] = {
    {"ARL", dorvik::kResult4},
    {"SE", dorvik::kResult3},
};

const dorvik::ReportLayout kLayout = {
    "     getARL Procedure", kResults, static_cast<int>(std::size(kResults)),
    nullptr, nullptr, 0,
};

}  // namespace

extern "C" void printResults(double* ARL, double* SE)
{
    const double results[] = {*ARL, *SE};
    dorvik::printReport(kLayout, results, nullptr, 0);
}
