/* Reading one cluster reply whole (in C: R's connections header uses
   names that C++ reserves). R's own reads from a blocking socket
   connection wait for every piece of the data in R_SocketWait(), which
   processes R's events there: a time limit that expires in the middle of
   a reply is raised between two pieces, and the rest of the reply is then
   taken for the next one ("unknown input format"). Here the connection is
   read with its blocking flag cleared for the length of one message, so
   that R's socket code takes only what has arrived and never waits; the
   wait for the rest is this routine's own, and R's events, time limits
   among them, are looked at again only once the message is in. */
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Connections.h>

#include <time.h>

SEXP dorvik_read_reply(SEXP con); /* registered in init.cpp (routines.h, with C linkage) */

#if !defined(R_CONNECTIONS_VERSION) || R_CONNECTIONS_VERSION != 1
#error "R's connections interface is not the one this file was written for"
#endif

typedef struct {
    Rconnection con;
    Rboolean blocking; /* the connection's own flag, put back afterwards */
    SEXP cont;
} Reader;

static void readBytes(R_inpstream_t stream, void* buf, int length)
{
    Reader* r = (Reader*)stream->data;
    char* at = (char*)buf;
    size_t left = (size_t)length;
    int idle = 0;
    while (left > 0) {
        size_t got = R_ReadConnection(r->con, at, left);
        if (got > left) Rf_error("reading a reply from a worker failed");
        if (got == 0) {
            if (!r->con->incomplete)
                Rf_error("the connection to a worker closed in the middle of a reply");
            /* Nothing has arrived yet: a short sleep, longer while it lasts. */
            struct timespec pause = {0, idle < 100 ? 20000L : 1000000L};
            nanosleep(&pause, NULL);
            ++idle;
            continue;
        }
        idle = 0;
        at += got;
        left -= got;
    }
}

static int readChar(R_inpstream_t stream)
{
    unsigned char c;
    readBytes(stream, &c, 1);
    return c;
}

static SEXP unserializeFrom(void* data)
{
    struct R_inpstream_st in;
    R_InitInPStream(&in, (R_pstream_data_t)data, R_pstream_any_format, readChar,
                    readBytes, NULL, R_NilValue);
    return R_Unserialize(&in);
}

static void restore(void* data, Rboolean jump)
{
    Reader* r = (Reader*)data;
    r->con->blocking = r->blocking;
    if (jump) R_ContinueUnwind(r->cont);
}

/* The next object serialised on the connection con (a socket connection
   opened for binary reading), read whole. */
SEXP dorvik_read_reply(SEXP con)
{
    Rconnection c = R_GetConnection(con);
    if (!c->isopen || !c->canread)
        Rf_error("the connection to a worker is not open for reading");
    Reader reader;
    reader.con = c;
    reader.blocking = c->blocking;
    reader.cont = PROTECT(R_MakeUnwindCont());
    c->blocking = FALSE;
    SEXP value = R_UnwindProtect(unserializeFrom, &reader, restore, &reader, reader.cont);
    UNPROTECT(1);
    return value;
}
