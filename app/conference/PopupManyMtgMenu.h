#pragma once

// The many-meeting style menu behind the header's style button: the six
// styles, the current one checked; while the speakers-only style is shown its
// item ends it (tag 6). A chosen item goes to the delegate.

#include <QImage>
#include <QString>
#include <vector>

#include "platform/Menu.h"

class PopupManyMtgMenuDelegate {
public:
    virtual ~PopupManyMtgMenuDelegate() = default;
    virtual void onSelectMenuItemFromManyMtgMenu(int itemTag) = 0;
};

class PopupManyMtgMenu : public Menu, public MenuDelegate {
    Q_OBJECT

public:
    struct Item {
        int tag;
        QString titleKey;
        QString image;
        bool checked;
    };
    // The items for the current style, in order.
    static std::vector<Item> itemsFor(long long currentStyle);
    // The saved style ("KeyManyMtgStyle"), 0 when none is saved.
    static int getManyMtgStyle();
    // An item's picture by its image name: a window outline with the speakers'
    // pane filled where the style puts it (32 by 32; null for an unknown name).
    static QImage itemImage(const QString& name);
    static constexpr int kImageSide = 32;

    explicit PopupManyMtgMenu(QWidget* parent = nullptr);
    void createMenu(long long currentStyle);

    // Held weakly.
    void setPopupManyMtgMenuDelegate(PopupManyMtgMenuDelegate* delegate) { delegate_ = delegate; }
    bool validateMenuItem(MenuItem*) override { return true; }
    void onItemClick(MenuItem* item);

private:
    PopupManyMtgMenuDelegate* delegate_ = nullptr;
};
