// The library's four entry points, in R's .C convention: plain functions under
// their exact names, taking pointers into R's vectors and returning nothing.
// Each defining file includes this header, so a signature cannot drift.
#ifndef DORVIK_ENTRY_POINTS_H
#define DORVIK_ENTRY_POINTS_H

extern "C" {

void getARL(double* h, double* k, double* p0, double* p1, int* nRep,
            double* ARL, int* nCat, int* tau, double* SE, double* runLengths);

void printResults(double* ARL, double* SE);

void printhResults(double* arl0, double* h, double* hHistory,
                   double* arl0History, int* nHistory, double* Lh, double* Uh);

void printkResults(double* kHistory, double* hHistory, double* arl0History,
                   double* arl1History, double* k, double* h, double* arl1,
                   double* arl0, int* nHistory);
}

#endif
