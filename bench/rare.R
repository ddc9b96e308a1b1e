# Rare categories: the coverage of hSearch(reference = ) where a category
# has 0 to 3 counts in the reference, with the bootstrap's replicates (the
# default) and with replicates = "posterior" (draws of p0 from its posterior
# given the counts).
#
# For each case references of m observations are drawn from the true p0;
# each gives both designs at their defaults (coverage 0.9, pseudo 0.5). The
# true in-control ARL of each chart (its estimate, its limit) comes from
# whole runs of the true p0 (getARL(p1 = p0), nCheck runs; a run that
# reaches the cap of 25001 counts as 25001, so a truth near the cap is a
# lower bound, which does not change whether it meets the target).
# Printed per case and per method, over all references and over those
# whose rare category has 0 to 3 counts: coverage (SE), median true ARL0 /
# target, seconds per design; and the share of references warned about a
# rare category.
#   R_LIBS=<lib> Rscript bench/rare.R [samples [cores [nCheck [case [out]]]]]
#   (defaults 100, 3, 3000, every case; out: an .rds of every row)
library(dorvik)
args <- commandArgs(trailingOnly = TRUE)
nSamples <- if (length(args) >= 1L) as.numeric(args[1L]) else 100
cores <- if (length(args) >= 2L) as.numeric(args[2L]) else 3
nCheck <- if (length(args) >= 3L) as.numeric(args[3L]) else 3000
only <- if (length(args) >= 4L) args[4L] else ""
out <- if (length(args) >= 5L) args[5L] else ""

cases <- list(
  list(name = "R1", p0 = c(.72, .27, .01), k = 1, arl0 = 200, m = 150),
  list(name = "R2", p0 = c(.6, .38, .02), k = .5, arl0 = 200, m = 100),
  list(name = "R3", p0 = c(.72, .25, .03), k = 1, arl0 = 200, m = 150),
  # No rare category: six, the smallest of 0.05 (about 12 counts).
  list(name = "S6", p0 = c(.3, .22, .17, .14, .12, .05), k = 1, arl0 = 200, m = 250))

one <- function(cs, i) {
  set.seed(90001 * match(cs$name, c("R1", "R2", "R3", "S6")) + i)
  ref <- factor(sample(length(cs$p0), cs$m, TRUE, prob = cs$p0),
                levels = seq_along(cs$p0))
  rare <- sum(ref == length(cs$p0))
  design <- function(replicates) {
    warned <- FALSE
    t <- system.time(res <- tryCatch(withCallingHandlers(
      hSearch(cs$k, reference = ref, arl0 = cs$arl0, pseudo = 0.5,
              replicates = replicates, progress = FALSE),
      warning = function(w) {
        if (grepl("^rare categor", conditionMessage(w))) warned <<- TRUE
        invokeRestart("muffleWarning")
      }), error = function(e) NULL))[["elapsed"]]
    if (is.null(res)) return(c(true = NA, time = t, warned = warned))
    true <- suppressWarnings(getARL(res$h, cs$k, unname(res$p0), p1 = cs$p0,
                                    nRep = nCheck))$ARL
    c(true = true, time = t, warned = warned)
  }
  b <- design("bootstrap")
  p <- design("posterior")
  data.frame(rare = rare, boot = b[["true"]], bootTime = b[["time"]],
             post = p[["true"]], postTime = p[["time"]], warned = b[["warned"]])
}

cat(sprintf("hSearch(reference = , pseudo = 0.5): bootstrap and posterior replicates; %d references per case, true ARL0 from %d whole runs of the true p0\n\n",
            nSamples, nCheck))
cat(sprintf("%-4s %-22s %4s %-6s | %6s %5s %7s %6s | %6s %5s %7s %6s | %6s\n", "case", "p0", "m",
            "counts", "boot", "(SE)", "median", "s/des", "post", "(SE)", "median", "s/des", "warned"))
rows <- list()
for (cs in cases) {
  if (!grepl(only, cs$name)) next
  r <- do.call(rbind, parallel::mclapply(seq_len(nSamples), function(i) one(cs, i),
                                         mc.cores = cores))
  r$case <- cs$name
  rows[[cs$name]] <- r
  # under/over: the last (smallest) category's count below / at or above
  # its expectation m p.
  mp <- cs$m * cs$p0[length(cs$p0)]
  for (g in c("all", "0-3", "under", "over")) {
    x <- switch(g, all = r, "0-3" = r[r$rare <= 3, ], under = r[r$rare < mp, ],
                over = r[r$rare >= mp, ])
    if (!nrow(x)) next
    cov <- function(v) { v <- v[!is.na(v)]; c(mean(v >= cs$arl0), sqrt(mean(v >= cs$arl0) * (1 - mean(v >= cs$arl0)) / length(v)), median(v) / cs$arl0) }
    cb <- cov(x$boot); cp <- cov(x$post)
    cat(sprintf("%-4s %-22s %4d %-6s | %6.3f %5.3f %6.2fx %6.1f | %6.3f %5.3f %6.2fx %6.1f | %6.2f  (n = %d)\n",
                cs$name, paste(cs$p0, collapse = ","), cs$m, g, cb[1], cb[2], cb[3], mean(x$bootTime),
                cp[1], cp[2], cp[3], mean(x$postTime), mean(x$warned), nrow(x)))
  }
}
cat("\nboot/post: share of designs with true ARL0 >= target (coverage; SE next to it); median: median\n",
    "true ARL0 / target; s/des: seconds per design; counts: the references' counts of the rare\n",
    "(last) category (under/over: below / at or above its expectation m p); warned: share of\n",
    "designs warned of a rare category. Designs refused (the raised target beyond the runs' cap)\n",
    "are left out of coverage and median: boot refused, post refused per case below.\n", sep = "")
all <- do.call(rbind, rows)
print(aggregate(cbind(bootRefused = is.na(boot), postRefused = is.na(post)) ~ case, all, sum))
if (nzchar(out)) saveRDS(all, out)
