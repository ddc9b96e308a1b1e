// printResults: the report of the getARL procedure (ARL and its SE).
#include "../entry_points.h"
#include "report_layout.h"

extern "C" void printResults(double* ARL, double* SE)
{
    const double results[] = {*ARL, *SE};
    dorvik::printReportStdio(dorvik::kGetARLReport, results, nullptr, 0);
}
