// The input of the participant who operates the user's shared screen, as the
// sharer injects it: mouse codes with 16-bit points, 32-bit wheel deltas and
// keysyms with their up/down flag, in any order, with the click timer run in
// between. Each message posts a bounded number of events, only points inside
// the shared region are pressed or moved to, and every button pressed is
// released when the sharer takes control back.
#include <fuzzer/FuzzedDataProvider.h>

#include <QRegion>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>

#include "FuzzSupport.h"
#include "platform/APShareEventFilter.h"
#include "platform/Dispatch.h"

namespace {

// A broken promise: said, then the input is kept as a crash.
#define Check(holds) ((holds) ? void(0) : quorix::fuzz::Broken(#holds, __FILE__, __LINE__))

// Counts what would be posted and checks where.
struct Counts {
    QRegion region;
    std::optional<QPoint> pointer;
    long events = 0;
    std::set<int> held;  // buttons down
};

class CountingTap final : public EventTap {
public:
    explicit CountingTap(Counts& c) : c_(c) {}
    void moveMouse(QPoint p, bool) override {
        Check(c_.region.contains(p));
        ++c_.events;
    }
    void mouseButton(MouseButton b, bool down, QPoint p, int clickState) override {
        // A release may come at the last point inside; a press only inside.
        if (down) Check(c_.region.contains(p));
        Check(clickState >= 1 && clickState <= 3);
        if (down)
            c_.held.insert(int(b));
        else
            c_.held.erase(int(b));
        ++c_.events;
    }
    void scrollWheel(int notches) override { c_.events += std::abs(notches); }
    bool key(std::uint32_t, bool) override {
        ++c_.events;
        return true;
    }
    std::optional<QPoint> pointerLocation() override { return c_.pointer; }
    void releaseAll() override { c_.held.clear(); }

private:
    Counts& c_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScopedManualDispatcher main;
    FuzzedDataProvider in(data, size);
    Counts counts;
    counts.region = QRegion(in.ConsumeIntegralInRange(0, 2000), in.ConsumeIntegralInRange(0, 2000),
                            in.ConsumeIntegralInRange(0, 4000), in.ConsumeIntegralInRange(0, 4000));
    auto filter = std::make_unique<APShareEventFilter>(std::make_unique<CountingTap>(counts));
    filter->setSharedRegion(counts.region);
    while (in.remaining_bytes() > 0) {
        const long before = counts.events;
        switch (in.ConsumeIntegralInRange(0, 4)) {
            case 0: {
                static const std::uint16_t kCodes[] = {512, 513, 514, 516, 517, 519, 520, 0, 515, 65535};
                const std::uint16_t code = in.ConsumeBool() ? in.PickValueInArray(kCodes)
                                                            : in.ConsumeIntegral<std::uint16_t>();
                filter->mouseEvent(code, in.ConsumeIntegral<std::uint16_t>(), in.ConsumeIntegral<std::uint16_t>());
                break;
            }
            case 1:
                if (in.ConsumeBool())
                    counts.pointer = QPoint(in.ConsumeIntegral<std::int16_t>(), in.ConsumeIntegral<std::int16_t>());
                else
                    counts.pointer.reset();
                filter->scrollEvent(in.ConsumeIntegral<std::int32_t>());
                break;
            case 2:
                filter->keyEvent(in.ConsumeIntegral<std::uint32_t>(), in.ConsumeIntegral<std::uint32_t>());
                break;
            case 3:
                main->advance(std::chrono::milliseconds(in.ConsumeIntegralInRange(0, 1500)));
                break;
            default:
                filter->initialize();
                Check(counts.held.empty());
                break;
        }
        // A double or triple click posts at most three pairs and a press.
        Check(counts.events - before <= 2 * APShareEventFilter::kMaxWheelNotches + 8);
    }
    main->advance(std::chrono::milliseconds(2000));
    filter->initialize();
    Check(counts.held.empty());
    quorix::fuzz::Count(size_t(counts.events));
    return 0;
}
