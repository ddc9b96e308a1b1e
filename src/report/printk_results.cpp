// printkResults: the report of the kSearch procedure, its final values and
// the (k, h, arl0, arl1) search history, printed in the order given.
// The caller passes arl1 before arl0; the report prints arl0 first.
#include "../entry_points.h"
#include "report_layout.h"

extern "C" void printkResults(double* kHistory, double* hHistory,
                              double* arl0History, double* arl1History,
                              double* k, double* h, double* arl1, double* arl0,
                              int* nHistory)
{
    const double results[] = {*k, *h, *arl0, *arl1};
    const int nRows = *nHistory;
    const double* const history[] = {kHistory, hHistory, arl0History,
                                     arl1History};
    dorvik::printReportStdio(dorvik::kKSearchReport, results, history, nRows);
}
