/*
 * Converts a saved window layout between its frames and the dictionary kept in the user defaults,
 * and picks the frame a room should open a window with. Each frame is stored as a tagged
 * big-endian byte block. savedFrame reads the start-up index and the layout array through
 * DataSaveManager, under keys chosen by room category and keySuffix, and then returns one frame of
 * the chosen layout.
 */
#include "services/SaveLayoutInfo.h"

#include <QDataStream>
#include <QIODevice>
#include <QVariantList>
#include <cmath>

#include "services/DataSaveManager.h"

namespace {
constexpr quint32 kRectTag = 0x52656374;  // "Rect"

// A flag counts as on only when its text is exactly "Y"; a missing key reads as the empty text and
// so counts as off.
bool layoutOn(const QVariantMap& conf, const char* key) {
    return conf.value(QString::fromLatin1(key)).toString() == u"Y";
}
}  // namespace

SaveLayoutInfo::SaveLayoutInfo(const QString& title, const QRectF& mainWindowRect,
                               const QRectF& userListWindowRect, const QRectF& tbWindowRect,
                               const QRectF& dsWindowRect, const QRectF& wbWindowRect)
    : title_(title),
      main_(mainWindowRect),
      list_(userListWindowRect),
      tb_(tbWindowRect),
      ds_(dsWindowRect),
      wb_(wbWindowRect) {
    // Built in the body after the members are set, so the dictionary holds the same frames the
    // getters return.
    dict_ = {{kTitle, title_},
             {kRectMain, fromRectToData(main_)},
             {kRectList, fromRectToData(list_)},
             {kRectTB, fromRectToData(tb_)},
             {kRectDS, fromRectToData(ds_)},
             {kRectWB, fromRectToData(wb_)}};
}

// The dictionary is kept unchanged, so dict() gives back exactly what was stored; a missing or
// malformed frame entry decodes to the zero rectangle.
SaveLayoutInfo::SaveLayoutInfo(const QVariantMap& dict)
    : title_(dict.value(kTitle).toString()),
      dict_(dict),
      main_(fromDataToRect(dict.value(kRectMain).toByteArray())),
      list_(fromDataToRect(dict.value(kRectList).toByteArray())),
      tb_(fromDataToRect(dict.value(kRectTB).toByteArray())),
      ds_(fromDataToRect(dict.value(kRectDS).toByteArray())),
      wb_(fromDataToRect(dict.value(kRectWB).toByteArray())) {}

QByteArray SaveLayoutInfo::fromRectToData(const QRectF& rect) {
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // Version and byte order are fixed so the bytes read back the same on any build;
    // fromDataToRect sets the same two.
    out.setVersion(QDataStream::Qt_6_0);
    out.setByteOrder(QDataStream::BigEndian);
    out << kRectTag << rect.x() << rect.y() << rect.width() << rect.height();
    return data;
}

QRectF SaveLayoutInfo::fromDataToRect(const QByteArray& data) {
    // A stored frame is 36 bytes: the 4-byte tag plus four 8-byte doubles. Any other length is
    // rejected before reading.
    if (data.size() != int(sizeof(quint32) + 4 * sizeof(double))) return QRectF();
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_6_0);
    in.setByteOrder(QDataStream::BigEndian);
    quint32 tag = 0;
    double x = 0, y = 0, w = 0, h = 0;
    in >> tag >> x >> y >> w >> h;
    // A short read or a different tag gives the zero rectangle; so do infinities, NaN and negative
    // sizes below.
    if (in.status() != QDataStream::Ok || tag != kRectTag) return QRectF();
    for (double v : {x, y, w, h})
        if (!std::isfinite(v)) return QRectF();
    if (w < 0 || h < 0) return QRectF();
    return QRectF(x, y, w, h);
}

QString SaveLayoutInfo::arrayKey(int roomCategory, const QString& suffix) {
    const QString base = roomCategory == 0   ? QStringLiteral("KeySaveLayoutArrayNormal")
                         : roomCategory == 1 ? QStringLiteral("KeySaveLayoutArraySeminar")
                                             : QStringLiteral("KeySaveLayoutArrayManymtg");
    return base + suffix;
}

QString SaveLayoutInfo::launchKey(int roomCategory, const QString& suffix) {
    const QString base = roomCategory == 0   ? QStringLiteral("KeySaveLayoutLaunchNormal")
                         : roomCategory == 1 ? QStringLiteral("KeySaveLayoutLaunchSeminar")
                                             : QStringLiteral("KeySaveLayoutLaunchManymtg");
    return base + suffix;
}

QString SaveLayoutInfo::keySuffix(const Room& room) {
    return layoutOn(room.confDict, "MODE_SAVE_LAYOUT_ALLUSER") ? QString() : room.myUserId;
}

QRectF SaveLayoutInfo::savedFrame(const QString& rectKey, const Room& room,
                                  const std::function<QSizeF()>& minWindowSize) {
    if (!layoutOn(room.confDict, "MODE_SAVE_LAYOUT")) return QRectF();
    const QString suffix = keySuffix(room);
    const std::int64_t index = DataSaveManager::loadLayoutLaunchIndex(room.roomCategory, suffix);
    // The index is 1-based: 0 or a negative value means no start-up layout. With index 2 and three
    // stored layouts, element 1 is used.
    if (index <= 0) return QRectF();
    const std::vector<SaveLayoutInfo> layouts = DataSaveManager::loadLayouts(room.roomCategory, suffix);
    if (index > std::int64_t(layouts.size())) return QRectF();
    const SaveLayoutInfo& layout = layouts.at(std::size_t(index - 1));
    if (rectKey == kRectMain) {
        const QRectF frame = layout.mainWindowRect();
        // Seminar rooms (category 1) and callers without a size function skip this check.
        // Elsewhere a main frame narrower or lower than the minimum gives the zero rectangle.
        if (room.roomCategory != 1 && minWindowSize) {
            const QSizeF minimum = minWindowSize();
            if (minimum.width() > frame.width() || minimum.height() > frame.height()) return QRectF();
        }
        return frame;
    }
    if (rectKey == kRectList) return layout.userListWindowRect();
    if (rectKey == kRectTB) return layout.tbWindowRect();
    if (rectKey == kRectDS) return layout.dsWindowRect();
    if (rectKey == kRectWB) return layout.wbWindowRect();
    return QRectF();
}
