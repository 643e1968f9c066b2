#pragma once
#include <QList>
#include <QPair>
#include <functional>

// How a list wider than the paper is spread over bands of columns, each band printed on
// pages of its own for the same rows, with the row's identifying columns repeated at the
// left of every band after the first: its name always, the columns before the name where
// they cost no band. Widths and heights are in one unit, unshrunk.
namespace PaperBands {

struct Frame {
    double room = 0;         // a band's width
    double usable = 0;       // a page's height for data rows
    double oneLine = 0;      // the height of a row of one line
    double lineSpacing = 0;  // a row of n lines is n * lineSpacing + lineExtra high
    double lineExtra = 0;
    double margin = 0;       // a cell's room around its text
    int firstRow = 0;        // the first data row (the rows above head every page)
    int rows = 0;            // all rows, head rows included
    int idCols = 0;          // the identifying columns: the first idCols columns
    // The lines a data cell's text takes in a column of the given width (the margin included);
    // empty: its width over the room, rounded up.
    std::function<int(int col, int row, double width)> lines;
};

// Rows taller than one line in a column: (row, height).
using TallRows = QList<QPair<int, double>>;

struct Bands {
    QList<int> start;        // first column of every band, and the end
    int idFirst = 0;         // columns [idFirst, idEnd) repeat at the left of every band after the first
    int idEnd = 0;
    int pages = 0;           // the sheets the bands take, by their rows' heights
};

// The fewest bands that hold the columns, the columns spread over them so that they take the
// fewest pages (a band's rows are as tall as its own cells) and, of those, as evenly as the
// widths allow.
Bands spread(const QList<double>& widths, const QList<TallRows>& tall, const Frame& f);

struct Column {
    double width = 0;        // as wide as its longest text
    double least = 0;        // as narrow as its head and its longest unbreakable word allow
    QList<float> cells;      // every data row's text width, its margin included; 0 when empty
};

// Widths that put the list on the fewest pages: a column narrower than its longest text
// wraps the longer texts onto further lines of their rows, which pays where it saves a band.
QList<double> widths(const QList<Column>& cols, const Frame& f);

}
