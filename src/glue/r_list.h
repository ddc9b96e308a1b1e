// A named list for the engine's results: allocated with its names, its
// elements still to be set (unprotected on return, like Rf_allocVector).
#ifndef DORVIK_R_LIST_H
#define DORVIK_R_LIST_H

#include <Rinternals.h>

namespace dorvik {

inline SEXP namedList(const char* const* names, int n)
{
    SEXP out = PROTECT(Rf_allocVector(VECSXP, n));
    SEXP nm = PROTECT(Rf_allocVector(STRSXP, n));
    for (int i = 0; i < n; ++i) SET_STRING_ELT(nm, i, Rf_mkChar(names[i]));
    Rf_setAttrib(out, R_NamesSymbol, nm);
    UNPROTECT(2);
    return out;
}

// A named list of a double vector of length n and integer vectors of
// lengths n and m: the records' or the paths' columns, to be filled
// (unprotected on return).
inline SEXP levelTimesList(const char* const* names, R_xlen_t n, R_xlen_t m)
{
    SEXP out = PROTECT(namedList(names, 3));
    SET_VECTOR_ELT(out, 0, Rf_allocVector(REALSXP, n));
    SET_VECTOR_ELT(out, 1, Rf_allocVector(INTSXP, n));
    SET_VECTOR_ELT(out, 2, Rf_allocVector(INTSXP, m));
    UNPROTECT(1);
    return out;
}

}  // namespace dorvik

#endif
