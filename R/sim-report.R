# The reports of getARL(), hSearch() and kSearch() results, for their print
# methods. The text is made by the library's own report code (the layout and
# formats the native printers use, compiled into the engine library) and
# written with cat(), so it goes wherever R's output goes: the console, a
# sink(), capture.output(), knitr, a GUI console.
#
#   .reportText(report, results, history = list())
#       report: "getARL", "hSearch" or "kSearch"; results: the result values
#       in printed order; history: the history columns in printed order.
#       Returns the report as one string, byte for byte what the native
#       printer writes for the same values.

.reportText <- function(report, results, history = list()) {
  .Call(C_dorvik_report_text$address, report, as.double(results),
        lapply(history, as.double))
}

.writeReport <- function(report, results, history = list()) {
  cat(.reportText(report, results, history))
}
