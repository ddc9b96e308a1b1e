// Draws of the simulation from R's generator, the one implementation shared
// by the getARL entry point and the package's engine (both libraries compile
// this code from the same object).
//
// RngSession keeps R's generator state loaded across draws: loaded before the
// first draw, stored before every interrupt check and on every way out.
// CategoryDraw takes one multinomial draw over d categories from a fixed
// probability vector, written as d counts.
#ifndef DORVIK_DRAWS_H
#define DORVIK_DRAWS_H

namespace dorvik {

class RngSession {
public:
    RngSession() : loaded_(false), untilCheck_(kCheckInterval) {}

    // Before a draw: load R's state unless it is loaded already.
    void load();
    // Store R's state if it is loaded (after the last draw, on unwinding).
    void store();
    // Counts one observation; every kCheckInterval observations the state
    // is stored and R checks for an interrupt (which may jump).
    void tick()
    {
        if (--untilCheck_ == 0) {
            untilCheck_ = kCheckInterval;
            checkInterrupt();
        }
    }

    static constexpr int kCheckInterval = 100000;

private:
    void checkInterrupt();
    bool loaded_;
    int untilCheck_;
};

class CategoryDraw {
public:
    // Borrows prob (d doubles) for its whole life.
    CategoryDraw(const double* prob, int d) : prob_(prob), d_(d) {}

    // One draw of size 1 into g (d counts, one of them 1), state loaded.
    void draw(RngSession& rng, int* g) const;
    // One draw of size n into g (d counts summing to n), state loaded.
    void drawSize(RngSession& rng, int n, int* g) const;

private:
    const double* prob_;
    int d_;
};

}  // namespace dorvik

#endif
