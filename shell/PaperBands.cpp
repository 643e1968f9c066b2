#include "PaperBands.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace PaperBands {

namespace {
constexpr double Slack = 0.01;  // of rounding, in the widths' unit

struct Ids {
    int first = 0, end = 0;
    double repeated = 0;
    int leastFirstEnd = 1;  // the first band ends no earlier: it holds the identifying columns
};

QList<double> edges(const QList<double>& widths)
{
    QList<double> x{0};
    x.reserve(widths.size() + 1);
    for (double w : widths)
        x << x.last() + w;
    return x;
}

Ids idsFrom(const QList<double>& x, int first, const Frame& f)
{
    Ids ids;
    ids.end = std::min<int>(f.idCols, int(x.size()) - 1);
    ids.first = std::clamp(first, 0, std::max(ids.end - 1, 0));
    ids.repeated = x.at(ids.end) - x.at(ids.first);
    if (ids.end > 0 && x.at(ids.end) <= f.room + Slack)
        ids.leastFirstEnd = ids.end;
    return ids;
}

// A band of the columns [s, e): its width with the repeated columns.
double bandWidth(const QList<double>& x, const Ids& ids, int s, int e)
{
    return s == 0 ? x.at(e) : ids.repeated + x.at(e) - x.at(s);
}

bool fits(const QList<double>& x, const Ids& ids, int s, int e, const Frame& f)
{
    return e == s + 1 || bandWidth(x, ids, s, e) <= f.room + Slack;
}

// Filling each band as far as it goes gives the fewest bands.
int fewestBands(const QList<double>& x, const Ids& ids, const Frame& f)
{
    const int n = int(x.size()) - 1;
    int bands = 0;
    for (int s = 0; s < n; ++bands) {
        int e = s + 1;
        while (e < n && fits(x, ids, s, e + 1, f))
            ++e;
        if (s == 0 && e < ids.leastFirstEnd)
            e = ids.leastFirstEnd;
        s = e;
    }
    return std::max(bands, 1);
}

// The name column repeats on every band, and the columns before it as far as they cost no
// band of pages and leave a band a third of its room.
Ids idsOf(const QList<double>& x, const Frame& f)
{
    const int end = std::min<int>(f.idCols, int(x.size()) - 1);
    const Ids alone = idsFrom(x, end - 1, f);
    const int fewest = fewestBands(x, alone, f);
    for (int first = 0; first < end - 1; ++first) {
        const Ids ids = idsFrom(x, first, f);
        if (ids.repeated <= f.room * 2 / 3 && fewestBands(x, ids, f) <= fewest)
            return ids;
    }
    return alone;
}

int fewestBands(const QList<double>& widths, const Frame& f)
{
    const QList<double> x = edges(widths);
    return fewestBands(x, idsOf(x, f), f);
}

// Rows taller than one line when the columns have these widths, each text wrapped to as many
// lines as its width asks.
QList<TallRows> tallRows(const QList<Column>& cols, const QList<double>& widths, const Frame& f)
{
    QList<TallRows> tall(cols.size());
    for (qsizetype k = 0; k < cols.size(); ++k) {
        const double room = std::max(widths.at(k) - f.margin, 1.0);
        const QList<float>& cells = cols.at(k).cells;
        for (qsizetype r = 0; r < cells.size(); ++r) {
            if (cells.at(r) <= widths.at(k) + Slack)
                continue;
            const double lines = f.lines ? f.lines(int(k), f.firstRow + int(r), widths.at(k))
                                         : std::ceil((cells.at(r) - f.margin) / room - 1e-9);
            const double h = lines * f.lineSpacing + f.lineExtra;
            if (h > f.oneLine)
                tall[k] << qMakePair(f.firstRow + int(r), h);
        }
    }
    return tall;
}
}

Bands spread(const QList<double>& widths, const QList<TallRows>& tall, const Frame& f)
{
    Bands out;
    const int n = int(widths.size());
    if (n == 0) {
        out.start = {0, 0};
        return out;
    }
    const QList<double> x = edges(widths);
    const Ids ids = idsOf(x, f);
    out.idFirst = ids.first;
    out.idEnd = ids.end;
    const int count = fewestBands(x, ids, f);
    const int dataRows = std::max(0, f.rows - f.firstRow);
    const double usable = std::max(f.usable, f.oneLine);

    // The pages of every band [s, e), from its rows' heights: one line, or the tallest of its
    // own cells (the repeated columns' included).
    constexpr int None = std::numeric_limits<int>::max();
    QList<QList<int>> pages(n, QList<int>(n + 1, None));
    QList<double> extra(f.rows, 0);
    QList<int> touched;
    for (int s = 0; s < n; ++s) {
        if (s > 0 && s < ids.leastFirstEnd)
            continue;
        double sum = 0;
        const auto add = [&](int k) {
            for (const auto& [row, h] : tall.at(k)) {
                if (row < f.firstRow || row >= f.rows)
                    continue;
                const double more = h - f.oneLine;
                double& have = extra[row];
                if (more > have) {
                    if (have == 0)
                        touched << row;
                    sum += more - have;
                    have = more;
                }
            }
        };
        if (s > 0) {
            for (int k = ids.first; k < ids.end; ++k)
                add(k);
        }
        for (int e = s + 1; e <= n && fits(x, ids, s, e, f); ++e) {
            add(e - 1);
            if (s == 0 && e < ids.leastFirstEnd)
                continue;
            pages[s][e] = std::max(1, int(std::ceil((dataRows * f.oneLine + sum) / usable - 1e-9)));
        }
        for (int row : touched)
            extra[row] = 0;
        touched.clear();
    }

    // The fewest pages over `count` bands and, of those, the bands' widths as even as they
    // go: the least sum of their squares.
    struct Best {
        int pages = None;
        double squares = 0;
        int from = -1;
    };
    QList<QList<Best>> best(count + 1, QList<Best>(n + 1));
    best[0][0].pages = 0;
    for (int b = 1; b <= count; ++b) {
        for (int e = 1; e <= n; ++e) {
            for (int s = 0; s < e; ++s) {
                const Best& before = best.at(b - 1).at(s);
                if (before.pages == None || pages.at(s).at(e) == None)
                    continue;
                const int p = before.pages + pages.at(s).at(e);
                const double w = bandWidth(x, ids, s, e);
                const double squares = before.squares + w * w;
                const Best& have = best.at(b).at(e);
                if (p < have.pages || (p == have.pages && squares < have.squares - Slack))
                    best[b][e] = Best{p, squares, s};
            }
        }
    }
    if (best.at(count).at(n).pages == None) {
        // Not reached with columns as wide as the cap allows; every band one column at worst.
        out.start.clear();
        for (int k = 0; k <= n; ++k)
            out.start << k;
        out.pages = None;
        return out;
    }
    out.pages = best.at(count).at(n).pages;
    out.start = {n};
    for (int b = count, e = n; b > 0; --b) {
        e = best.at(b).at(e).from;
        out.start.prepend(e);
    }
    return out;
}

QList<double> widths(const QList<Column>& cols, const Frame& f)
{
    QList<double> full;
    for (const Column& c : cols)
        full << c.width;
    const int fewest = fewestBands(full, f);
    if (fewest <= 1)
        return full;

    // Narrower widths to try, each holding all but the longest texts of its column.
    static constexpr double Shares[] = {0.999, 0.995, 0.99, 0.98, 0.95};
    constexpr int Steps = int(std::size(Shares)) + 1;
    QList<QList<double>> steps(cols.size());
    for (qsizetype k = 0; k < cols.size(); ++k) {
        const Column& c = cols.at(k);
        steps[k] << c.width;
        QList<float> sorted = c.cells;
        std::sort(sorted.begin(), sorted.end());
        for (double share : Shares) {
            const double w = sorted.isEmpty() ? c.width : sorted.at(std::min<qsizetype>(sorted.size() - 1, qsizetype(share * sorted.size())));
            steps[k] << std::clamp(w, std::min(c.least, c.width), c.width);
        }
    }
    const auto at = [&](int step) {
        QList<double> w;
        for (const QList<double>& s : steps)
            w << s.at(step);
        return w;
    };

    QList<double> chosen = full;
    int leastPages = spread(full, tallRows(cols, full, f), f).pages;
    for (int bands = fewest - 1; bands >= 1; --bands) {
        int step = 1;
        while (step < Steps && fewestBands(at(step), f) > bands)
            ++step;
        if (step == Steps)
            break;
        QList<double> w = at(step);
        // Back to full width wherever the bands hold it, first where the narrowing wraps most.
        QList<int> order;
        QList<qsizetype> wrapped(cols.size(), 0);
        for (qsizetype k = 0; k < cols.size(); ++k) {
            order << int(k);
            for (float cell : cols.at(k).cells)
                wrapped[k] += cell > w.at(k) + Slack;
            if (k < f.idCols)
                wrapped[k] *= bands;  // printed on every band
        }
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return wrapped.at(a) > wrapped.at(b); });
        for (int k : order) {
            for (int wider = 0; wider < step; ++wider) {
                const double was = w.at(k);
                w[k] = steps.at(k).at(wider);
                if (w.at(k) <= was || fewestBands(w, f) <= bands)
                    break;
                w[k] = was;
            }
        }
        const int p = spread(w, tallRows(cols, w, f), f).pages;
        if (p < leastPages) {
            leastPages = p;
            chosen = w;
        }
    }
    return chosen;
}

}
