#include "conference/PopupManyMtgMenu.h"

#include <QIcon>

#include "platform/Localization.h"
#include "platform/MainBundle.h"
#include "platform/UserDefaults.h"

std::vector<PopupManyMtgMenu::Item> PopupManyMtgMenu::itemsFor(long long c) {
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
    return UserDefaults::standard().hasKey(key) ? int(UserDefaults::standard().integerForKey(key)) : 0;
}

PopupManyMtgMenu::PopupManyMtgMenu(QWidget* parent) : Menu(QString(), parent) {
    setMenuDelegate(this);
}

void PopupManyMtgMenu::createMenu(long long currentStyle) {
    for (const Item& item : itemsFor(currentStyle)) {
        MenuItem* entry = addItem(LocalizedStringForKey(item.titleKey), item.tag, QString(),
                                  [this](MenuItem* chosen) { onItemClick(chosen); });
        if (const auto path = MainBundle::pathForResource(item.image, QStringLiteral("png")))
            entry->setIcon(QIcon(*path));
        entry->setState(item.checked ? MenuItem::On : MenuItem::Off);
    }
}

void PopupManyMtgMenu::onItemClick(MenuItem* item) {
    if (delegate_ != nullptr && item != nullptr) delegate_->onSelectMenuItemFromManyMtgMenu(int(item->tag()));
}
