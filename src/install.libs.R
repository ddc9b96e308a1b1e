# Installs both shared libraries of the package: dorvik (the .C entry
# points) and dorvikEngine (the package's registered .Call routines).
files <- c(paste0("dorvik", SHLIB_EXT), paste0("dorvikEngine", SHLIB_EXT))
dest <- file.path(R_PACKAGE_DIR, paste0("libs", R_ARCH))
dir.create(dest, recursive = TRUE, showWarnings = FALSE)
file.copy(files, dest, overwrite = TRUE)
if (file.exists("symbols.rds")) file.copy("symbols.rds", dest, overwrite = TRUE)
