// The layouts of the three reports: getARL (ARL and its SE), hSearch (final
// values and the (h, arl0) search history) and kSearch (final values and the
// (k, h, arl0, arl1) history, printed in the order given).
#include <iterator>

#include "report_formats.h"
#include "report_layout.h"

namespace dorvik {

namespace {

// Each report's result lines and history columns, in printed order.
const ResultLine kGetARLResults[] = {{"ARL", kResult4}, {"SE", kResult3}};

const ResultLine kHSearchResults[] = {
    {"h", kResult4}, {"arl0", kResult3}, {"Lh", kResult2}, {"Uh", kResult2}};
const HistoryColumn kHSearchColumns[] = {{"h", kCell5}, {"arl0", kCell2}};

const ResultLine kKSearchResults[] = {
    {"k", kResult4}, {"h", kResult3}, {"arl0", kResult2}, {"arl1", kResult2}};
const HistoryColumn kKSearchColumns[] = {
    {"k", kCell4}, {"h", kCell3}, {"arl0", kCell2}, {"arl1", kCell2}};

}  // namespace

const ReportLayout kGetARLReport = {
    "     getARL Procedure", kGetARLResults,
    static_cast<int>(std::size(kGetARLResults)), nullptr, nullptr, 0,
};

const ReportLayout kHSearchReport = {
    "     hSearch Procedure", kHSearchResults,
    static_cast<int>(std::size(kHSearchResults)), "Search History:",
    kHSearchColumns, static_cast<int>(std::size(kHSearchColumns)),
};

const ReportLayout kKSearchReport = {
    "     kSearch Procedure", kKSearchResults,
    static_cast<int>(std::size(kKSearchResults)),
    "Search History (sorted by 'k'):", kKSearchColumns,
    static_cast<int>(std::size(kKSearchColumns)),
};

}  // namespace dorvik
