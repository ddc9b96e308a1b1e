// printhResults: the report of the hSearch procedure, its final values and
// the (h, arl0) search history.
#include "../entry_points.h"
#include "report_layout.h"

extern "C" void printhResults(double* arl0, double* h, double* hHistory,
                              double* arl0History, int* nHistory, double* Lh,
                              double* Uh)
{
    const double results[] = {*h, *arl0, *Lh, *Uh};
    const int nRows = *nHistory;
    const double* const history[] = {hHistory, arl0History};
    dorvik::printReportStdio(dorvik::kHSearchReport, results, history, nRows);
}
