// The print preview of the customer list: the time to build the preview's pages (the window's
// own build, progress box included) and to print them to a PDF file, with the page count.
//   QT_QPA_PLATFORM=offscreen LANG=zh_CN.UTF-8 bench_preview [--runs N] [--sizes 20000]
// Goal: a 20,000-customer list previews in a few seconds, as before the paper rules.
#include "BenchUtil.h"
#include "CustomerList.h"
#include "ListGrid.h"
#include "PagingState.h"
#include "frmMain.h"
#include "frmVSPrintReport.h"

#include <QFile>
#include <QTemporaryDir>

using namespace Bench;

namespace {

bool benchBackend(const QString& backend, const QList<int>& sizes, int runs)
{
    return eachOnFreshSchema(backend, sizes, [&](int size) {
        customersSeenByAdmin(size);
        frmMain* w = frmMain::instance();
        CustomerListPage = 1;
        CustomerList::FillCustomerGrid(SqlFilter());

        frmVSPrintReport preview;
        preview.VsGrid = w->VS1;
        preview.strReportTitle1 = QStringLiteral("所有往来客户信息");
        const double build = timeRuns(runs, [&] { preview.PrintGrid(); });
        QTemporaryDir dir;
        const double pdf = timeRuns(runs, [&] { preview.printToPdf(dir.filePath(QStringLiteral("list.pdf"))); });
        out() << backend << ", " << size << " customers (" << w->VS1->dataRows() << " rows): preview "
              << ms1(build) << " ms for " << preview.pageCount() << " pages; PDF " << ms1(pdf) << " ms, "
              << QFile(dir.filePath(QStringLiteral("list.pdf"))).size() / 1024 << " kB (median of " << runs
              << " runs; goal: a few seconds; " << machineLoad() << ")\n";
        out().flush();
    });
}

}

int main(int argc, char** argv)
{
    return sizedBenchMain(argc, argv, QStringLiteral("bench_preview"), QStringLiteral("3"), QStringLiteral("Customer counts"),
                          QStringLiteral("20000"), benchBackend);
}
