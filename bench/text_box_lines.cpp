// The memory a long text box keeps: lines added one at a time to the bubble
// table of the text box (as a room's text box grows by one row per received
// line), shown offscreen. "kb_per_line" is the growth of the process's
// resident memory per line over the last 900 lines (the first 100 warm the
// table up), "ms_per_line" the time one line takes to be added and laid out.
// The rows are painted from the lines, each laid out only while it is in
// sight: about half a kilobyte a line in an optimised build (a widget with a
// rich-text label of its own for each row took about 40 KB).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <chrono>

#include "chat/ChatBubbleList.h"

namespace {

// The resident set in kilobytes (VmRSS of /proc/self/status).
double residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble();
    return 0;
}

void BM_TextBoxLines(benchmark::State& state) {
    constexpr int kWarm = 100, kLines = 1000;
    const QDateTime at(QDate(2026, 12, 11), QTime(9, 5));
    double kbPerLine = 0, msPerLine = 0;
    for (auto _ : state) {
        ChatBubbleList table(QColor(0, 204, 255, 77), QColor(26, 26, 26, 26), true, true);
        table.resize(465, 300);
        table.setMeasureWidth(380);
        table.show();
        std::vector<ChatBubbleItem> items;
        double before = 0;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kLines; ++i) {
            if (i == kWarm) {
                QCoreApplication::processEvents();
                before = residentKb();
                start = std::chrono::steady_clock::now();
            }
            items.push_back({i % 3 ? QStringLiteral("Aiko") : QStringLiteral("Ben"), at.addSecs(i),
                             QStringLiteral("Hello from the demo room, line %1.").arg(i), i % 5 == 0});
            table.setItems(items);
            table.scrollToLast();
            QCoreApplication::processEvents();
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        kbPerLine = (residentKb() - before) / (kLines - kWarm);
        msPerLine = ms / (kLines - kWarm);
    }
    state.counters["kb_per_line"] = kbPerLine;
    state.counters["ms_per_line"] = msPerLine;
}
BENCHMARK(BM_TextBoxLines)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
