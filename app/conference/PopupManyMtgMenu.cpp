/*
 * Builds the style popup. itemsFor decides the six entries and their ticks from the current style,
 * and itemImage draws each entry's 32-pixel picture. createMenu adds the entries to the menu, and
 * a click forwards the chosen item's tag to the delegate.
 */
#include "conference/PopupManyMtgMenu.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "platform/Localization.h"
#include "platform/UserDefaults.h"

std::vector<PopupManyMtgMenu::Item> PopupManyMtgMenu::itemsFor(long long c) {
    // With style 5 current, the last item carries tag 6 and the ending title. With 6 current it
    // goes back to tag 5 and the plain title, but it is ticked in both cases.
    const bool only = c == 5;
    return {
        {0, QStringLiteral("dfMANYMTG_MENU_TOP"), QStringLiteral("up_b"), c == 0},
        {1, QStringLiteral("dfMANYMTG_MENU_BOTTOM"), QStringLiteral("down_b"), c == 1},
        {2, QStringLiteral("dfMANYMTG_MENU_LEFT"), QStringLiteral("left_b"), c == 2},
        {3, QStringLiteral("dfMANYMTG_MENU_RIGHT"), QStringLiteral("right_b"), c == 3},
        {4, QStringLiteral("dfMANYMTG_MENU_WINDOW"), QStringLiteral("ow_b"), c == 4},
        {only ? 6 : 5,
         only ? QStringLiteral("dfMANYMTG_MENU_ONLY_END") : QStringLiteral("dfMANYMTG_MENU_ONLY"),
         QStringLiteral("only_b"), c == 5 || c == 6},
    };
}

int PopupManyMtgMenu::getManyMtgStyle() {
    const QString key = QStringLiteral("KeyManyMtgStyle");
    // The stored integer comes back as it is; 0 (speakers above) stands in only when no key
    // exists.
    return UserDefaults::standard().hasKey(key) ? int(UserDefaults::standard().integerForKey(key)) : 0;
}

QImage PopupManyMtgMenu::itemImage(const QString& name) {
    // The window outline and the panes inside it, in the picture's pixels.
    const QRect outline(3, 5, 26, 22);
    // The outline spans x 3 to 28 and y 5 to 26, so inside is x 5 to 27 and y 7 to 25, 23 by 19.
    // That makes tallThird 6 and wideThird 7, and the down_b pane starts at y 25 - 6 + 1 = 20.
    const QRect inside = outline.adjusted(2, 2, -1, -1);
    const int tallThird = inside.height() / 3, wideThird = inside.width() / 3;
    QRect speakers;
    bool separate = false;
    if (name == QLatin1String("up_b"))
        speakers = QRect(inside.left(), inside.top(), inside.width(), tallThird);
    else if (name == QLatin1String("down_b"))
        speakers = QRect(inside.left(), inside.bottom() - tallThird + 1, inside.width(), tallThird);
    else if (name == QLatin1String("left_b"))
        speakers = QRect(inside.left(), inside.top(), wideThird, inside.height());
    else if (name == QLatin1String("right_b"))
        speakers = QRect(inside.right() - wideThird + 1, inside.top(), wideThird, inside.height());
    else if (name == QLatin1String("only_b"))
        speakers = inside;
    else if (name == QLatin1String("ow_b"))
        separate = true;
    else
        return QImage();

    QImage image(kImageSide, kImageSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QColor frame(80, 80, 80), pane(40, 110, 220);
    if (separate) {
        // The participants' window, and the speakers' window apart from it.
        const QRect main(1, 9, 20, 18), other(16, 3, 14, 11);
        painter.fillRect(main, Qt::white);
        painter.setPen(frame);
        painter.drawRect(main);
        painter.fillRect(other, pane);
        painter.drawRect(other);
    } else {
        // White comes first, then the pane over it; the outline is drawn last so the border stays
        // on top of the pane.
        painter.fillRect(outline, Qt::white);
        painter.fillRect(speakers, pane);
        painter.setPen(frame);
        painter.drawRect(outline);
    }
    return image;
}

PopupManyMtgMenu::PopupManyMtgMenu(QWidget* parent) : Menu(QString(), parent) {
    setMenuDelegate(this);
}

void PopupManyMtgMenu::createMenu(long long currentStyle) {
    for (const Item& item : itemsFor(currentStyle)) {
        MenuItem* entry = addItem(LocalizedStringForKey(item.titleKey), item.tag, QString(),
                                  [this](MenuItem* chosen) { onItemClick(chosen); });
        entry->setIcon(QIcon(QPixmap::fromImage(itemImage(item.image))));
        entry->setState(item.checked ? MenuItem::On : MenuItem::Off);
    }
}

void PopupManyMtgMenu::onItemClick(MenuItem* item) {
    // Without a delegate, or for a null item, the click is dropped.
    if (delegate_ != nullptr && item != nullptr) delegate_->onSelectMenuItemFromManyMtgMenu(int(item->tag()));
}
