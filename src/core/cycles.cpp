// Renewal cycles of the chart with multilevel splitting (see cycles.h).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "cycles.h"
#include "run_set.h"

namespace dorvik {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Grid points below x: the index of the first point at or above x.
inline int below(const double* grid, int G, double x)
{
    return static_cast<int>(std::lower_bound(grid, grid + G, x) - grid);
}

// A chart state to continue from: E and O (d each) and the level it has
// passed (its statistic, +Inf for one that is not a number).
struct States {
    double* data = nullptr;
    int n = 0, capacity = 0, d = 0;
    std::size_t width() const { return 2 * static_cast<std::size_t>(d) + 1; }
    void make(int d_, int cap, CycleAlloc alloc)
    {
        d = d_;
        capacity = cap;
        n = 0;
        data = static_cast<double*>(alloc(width() * (cap > 0 ? cap : 1) * sizeof(double)));
    }
    double* at(int i) { return data + width() * i; }
    void push(const CategoryCusum& chart, double level)
    {
        double* s = at(n++);
        chart.save(s, s + d);
        s[2 * d] = level;
    }
};

// A stage's states drawn from M entrance states, N of them: state c takes
// entrance floor((c + u) M / N) for one uniform u (systematic resampling:
// each entrance floor or ceiling of N / M times).
inline int pick(int c, double u, int M, int N)
{
    int e = static_cast<int>(std::floor((c + u) * M / N));
    return e < M ? e : M - 1;
}

// Steps the chart from its state until rest (statistic 0) or past ceil;
// `high`, the running maximum, in and out; onHigh(high, t) at each new one
// (t: the steps so far). Returns the steps taken.
template <class OnHigh>
int toRestOrPast(const CycleModel& model, RngSession& rng, CategoryCusum& chart, int* g,
                 double& high, double ceil, OnHigh onHigh)
{
    int t = 0;
    for (;;) {
        const double y = model.step(rng, chart, g);
        ++t;
        rng.tick();
        if (y == 0) break;
        if (!(y <= high)) {
            high = std::isnan(y) ? kInf : y;
            onHigh(high, t);
            if (high > ceil) break;
        }
    }
    return t;
}

}  // namespace

CycleModel::CycleModel(const RunSet& rs)
    : fixed_(rs.p0.data(), rs.p1.data(), rs.d, 0, rs.size), mix_(&rs.mix),
      rows_(rs.P0.data()), d_(rs.d), M_(rs.nProfiles), size_(rs.size)
{
}

void cycleReplicate(const CycleModel& model, RngSession& rng, CategoryCusum& chart,
                    const double* levels, int J, double top, const double* grid, int G,
                    int N0, int N, CycleAlloc alloc, CycleOut& out)
{
    const int d = model.d();
    int* g = static_cast<int*>(alloc(static_cast<std::size_t>(d > 0 ? d : 1) * sizeof(int)));
    // Differences along the grid: of the summed stopped lengths, and of the
    // count of states above each point (of the stage the point belongs to).
    double* dL = static_cast<double*>(alloc((G + 1) * sizeof(double)));
    double* dC = static_cast<double*>(alloc((G + 1) * sizeof(double)));
    std::fill(dL, dL + G + 1, 0.0);
    std::fill(dC, dC + G + 1, 0.0);
    States cur, next;
    const int most = N0 > N ? N0 : N;
    cur.make(d, most, alloc);
    next.make(d, most, alloc);
    double steps = 0;
    auto levelOf = [&](int j) { return j < J ? levels[j] : top; };  // l_{j+1}

    // Stage 0: cycles from rest to rest or past the top. Every record (a
    // new maximum) at time t sets the stopped length t for the grid points
    // from the previous maximum up to it; a return to rest at time R sets
    // R for the points at or above the cycle's maximum.
    const double first = levelOf(0);
    const int firstAt = J > 0 ? below(grid, G, first) : G;  // the top: its own stage
    for (int c = 0; c < N0; ++c) {
        chart.restart();
        double high = 0;
        bool saved = false;
        int t = 0;
        for (;;) {
            const double y = model.step(rng, chart, g);
            ++t;
            rng.tick();
            if (y == 0) {
                const int a = below(grid, G, high);
                dL[a] += t;
                dL[G] -= t;
                break;
            }
            if (!(y <= high)) {
                const double lv = std::isnan(y) ? kInf : y;
                const int a = below(grid, G, high), b = below(grid, G, lv);
                dL[a] += t;
                dL[b] -= t;
                high = lv;
                if (!saved && J > 0 && lv > first) {
                    next.push(chart, lv);
                    saved = true;
                }
                if (lv > top) break;
            }
        }
        steps += t;
        const int b = std::min(below(grid, G, high), firstAt);
        dC[0] += 1;
        dC[b] -= 1;
    }
    out.passed[0] = next.n;

    // Stages 1 .. J: N states resampled from those that passed l_j, each
    // continued to rest or past l_{j+1}.
    for (int j = 1; j <= J; ++j) {
        std::swap(cur, next);
        next.n = 0;
        const int M = cur.n;
        if (M == 0) {
            for (int i = j; i <= J; ++i) out.passed[i] = 0;
            break;
        }
        const double from = levels[j - 1], to = levelOf(j);
        const int fromAt = below(grid, G, from), toAt = j < J ? below(grid, G, to) : G;
        rng.load();
        const double u = rng.uniform();
        for (int c = 0; c < N; ++c) {
            double* s = cur.at(pick(c, u, M, N));
            double high = s[2 * d];
            if (high > to) {
                double* n = next.at(next.n++);
                std::memcpy(n, s, cur.width() * sizeof(double));
            } else {
                chart.resume(s, s + d, high);
                steps += toRestOrPast(model, rng, chart, g, high, to, [&](double hi, int) {
                    if (hi > to) next.push(chart, hi);
                });
            }
            const int b = std::min(below(grid, G, high), toAt);
            if (b > fromAt) {
                dC[fromAt] += 1;
                dC[b] -= 1;
            }
        }
        out.passed[j] = next.n;
    }

    // The estimates at the grid points: stage s of a point is the number of
    // levels at or below it; its weight the product of the shares passed
    // before it over the stage's states.
    double sumL = 0, count = 0, weight = 1.0 / N0;
    int stage = 0;
    for (int i = 0; i < G; ++i) {
        while (stage < J && grid[i] >= levels[stage]) {
            weight *= static_cast<double>(out.passed[stage]) / (stage == 0 ? N0 : N);
            ++stage;
            if (stage == 1) weight = weight * N0 / N;
        }
        sumL += dL[i];
        count += dC[i];
        out.L[i] = sumL / N0;
        out.p[i] = count * weight;
    }
    out.steps = steps;
}

namespace {

// Growable storage from the allocator (the old block is left to it).
template <class T>
struct Grow {
    T* data = nullptr;
    std::size_t n = 0, capacity = 0;
    void reserve(std::size_t want, CycleAlloc alloc)
    {
        if (want <= capacity) return;
        std::size_t c = capacity ? capacity : 64;
        while (c < want) c *= 2;
        T* more = static_cast<T*>(alloc(c * sizeof(T)));
        if (n) std::memcpy(more, data, n * sizeof(T));
        data = more;
        capacity = c;
    }
    void push(T x, CycleAlloc alloc)
    {
        reserve(n + 1, alloc);
        data[n++] = x;
    }
};

// A stage of the pilot: every state's records in time order (level, time,
// and the chart state there; a stage after the first starts each state
// with its start, at time 0) and its maximum; a cycle from rest also its
// length (to rest, or to where it was stopped past the ceiling).
struct PilotStage {
    Grow<double> level, state, maxima;
    Grow<int> time, owner, end;
    int d = 0;
    void clear() { level.n = state.n = time.n = owner.n = maxima.n = end.n = 0; }
    double* add(double lv, int t, int who, CycleAlloc alloc)
    {
        level.push(lv, alloc);
        time.push(t, alloc);
        owner.push(who, alloc);
        state.reserve(state.n + 2 * static_cast<std::size_t>(d), alloc);
        double* at = state.data + state.n;
        state.n += 2 * static_cast<std::size_t>(d);
        return at;
    }
    void record(const CategoryCusum& chart, double lv, int t, int who, CycleAlloc alloc)
    {
        double* s = add(lv, t, who, alloc);
        chart.save(s, s + d);
    }
};

inline bool distinct(double a, double b) { return b > a * (1 + 1e-9) + 1e-12; }

// A level between two distinct maxima of a stage (sorted ascending, n of
// them), above floor, that about rho of them pass: the midpoint whose
// count of maxima above it is nearest rho n in ratio. NaN if there is none.
double chooseLevel(const double* sorted, int n, double floor, double rho, int* above)
{
    double best = std::numeric_limits<double>::quiet_NaN(), score = kInf;
    const double want = rho * n;
    for (int i = 0; i + 1 < n; ++i) {
        const double a = sorted[i], b = sorted[i + 1];
        if (!std::isfinite(a) || !distinct(a, b)) continue;
        const double lv = std::isfinite(b) ? a + (b - a) / 2 : a + 1 + std::fabs(a);
        if (!(lv > floor)) continue;
        const int up = n - (i + 1);
        const double s = std::fabs(std::log(up / want));
        if (s < score) {
            score = s;
            best = lv;
            *above = up;
        }
    }
    return best;
}

}  // namespace

int cyclePilot(const CycleModel& model, RngSession& rng, CategoryCusum& chart, int N,
               double rho, double stopARL, double hStop, double c0, int maxStages,
               CycleAlloc alloc, PilotOut& out)
{
    const int d = model.d();
    const std::size_t w = 2 * static_cast<std::size_t>(d);
    int* g = static_cast<int*>(alloc(static_cast<std::size_t>(d > 0 ? d : 1) * sizeof(int)));
    PilotStage cyc, st;
    cyc.d = st.d = d;
    double steps = 0;
    out.stalled = false;

    // Stage 0: cycles from rest, to rest or past c0.
    const double ceil0 = std::min(c0, hStop);
    for (int c = 0; c < N; ++c) {
        chart.restart();
        double high = 0;
        const int t = toRestOrPast(model, rng, chart, g, high, ceil0, [&](double hi, int at) {
            cyc.record(chart, hi, at, c, alloc);
        });
        steps += t;
        cyc.maxima.push(high, alloc);
        cyc.end.push(t, alloc);
    }
    // The mean stopped length at h (a cycle stopped past the ceiling counts
    // its time there when h is beyond it).
    auto meanL = [&](double h) {
        double sum = 0;
        int last = -1;
        for (std::size_t r = 0; r < cyc.level.n; ++r) {
            const int who = cyc.owner.data[r];
            if (who == last || !(cyc.level.data[r] > h)) continue;
            sum += cyc.time.data[r];
            last = who;
        }
        for (int c = 0; c < N; ++c) {
            if (!(cyc.maxima.data[c] > h)) sum += cyc.end.data[c];
        }
        return sum / N;
    };
    const double most = meanL(kInf);

    double* sorted = static_cast<double*>(alloc(static_cast<std::size_t>(N) * sizeof(double)));
    States cur;
    cur.make(d, N, alloc);
    PilotStage* stage = &cyc;
    double P = 1, floor = 0, prev = 0;
    int J = 0;
    for (;;) {
        std::memcpy(sorted, stage->maxima.data, static_cast<std::size_t>(N) * sizeof(double));
        std::sort(sorted, sorted + N);
        auto arlAt = [&](double h, int up) { return meanL(h) / (P * up / N); };
        int up = 0;
        const double lv = chooseLevel(sorted, N, floor, rho, &up);
        const double reach = std::min(std::isnan(lv) ? kInf : lv, hStop);
        // The top: the first point between distinct maxima, up to the next
        // level, where the pilot's ARL reaches stopARL (cheaply skipped
        // where even the longest stopped length could not make it).
        double topAt = std::numeric_limits<double>::quiet_NaN(), topARL = 0;
        for (int i = 0; i + 1 < N; ++i) {
            const double a = sorted[i], b = sorted[i + 1];
            if (!std::isfinite(a) || !distinct(a, b)) continue;
            const double h = std::isfinite(b) ? a + (b - a) / 2 : a + 1 + std::fabs(a);
            if (!(h > floor)) continue;
            if (h > reach) break;
            const int upH = N - (i + 1);
            if (most / (P * upH / N) < stopARL) continue;
            const double A = arlAt(h, upH);
            if (A >= stopARL) {
                topAt = h;
                topARL = A;
                break;
            }
        }
        if (std::isnan(topAt) && reach == hStop && std::isfinite(hStop)) {
            int upH = 0;
            for (int i = 0; i < N; ++i) upH += sorted[i] > hStop;
            topAt = hStop;
            topARL = upH > 0 ? arlAt(hStop, upH) : kInf;
        }
        if (!std::isnan(topAt)) {
            out.top = topAt;
            out.topARL = topARL;
            break;
        }
        if (std::isnan(lv) || up == 0 || J >= maxStages) {
            // No state went higher (or too many levels): stalled.
            out.stalled = true;
            out.top = std::isfinite(sorted[N - 1]) && sorted[N - 1] > floor ? sorted[N - 1] : floor;
            out.topARL = kInf;
            break;
        }
        out.levels[J] = lv;
        out.arl[J] = arlAt(lv, up);
        ++J;
        P *= static_cast<double>(up) / N;
        // The states at their first record above the level.
        cur.n = 0;
        int last = -1;
        for (std::size_t r = 0; r < stage->level.n; ++r) {
            const int who = stage->owner.data[r];
            if (who == last || !(stage->level.data[r] > lv)) continue;
            last = who;
            double* s = cur.at(cur.n++);
            std::memcpy(s, stage->state.data + r * w, w * sizeof(double));
            s[w] = stage->level.data[r];
        }
        // The next stage: N states from them, each to rest or past the
        // ceiling.
        const double span = std::max(lv - prev, 1e-6 * std::max(1.0, lv));
        const double ceil = std::min(hStop, lv + 4 * span);
        prev = floor = lv;
        st.clear();
        rng.load();
        const double u = rng.uniform();
        const int M = cur.n;
        for (int c = 0; c < N; ++c) {
            const double* s = cur.at(pick(c, u, M, N));
            double high = s[w];
            std::memcpy(st.add(high, 0, c, alloc), s, w * sizeof(double));
            if (!(high > ceil)) {
                chart.resume(s, s + d, high);
                steps += toRestOrPast(model, rng, chart, g, high, ceil, [&](double hi, int at) {
                    st.record(chart, hi, at, c, alloc);
                });
            }
            st.maxima.push(high, alloc);
        }
        stage = &st;
    }
    out.steps = steps;
    return J;
}

}  // namespace dorvik
