// An option menu: a control that shows the title of its current entry and holds a list of entries
// (titles, ticks, submenus) to choose from. Without a background it is transparent: the panel shows
// through and only the text is drawn. UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "editor/gui/CColor.h"
#include "editor/gui/CControl.h"
#include "editor/gui/CDrawContext.h"

namespace gui {

class COptionMenu : public CControl {
public:
    struct Entry {
        std::string title;
        bool checked = false;
        std::unique_ptr<COptionMenu> submenu;  // an entry that opens a submenu (owned)
    };

    COptionMenu(const CRect& size, CControlListener* listener = nullptr, int tag = -1);
    ~COptionMenu() override;

    // Entries. addEntry returns the new entry's index.
    void removeAllEntry();
    int addEntry(const std::string& title);
    int addSubmenu(const std::string& title, std::unique_ptr<COptionMenu> submenu);
    int getNbEntries() const { return static_cast<int>(entries_.size()); }
    const Entry* getEntry(int index) const;
    COptionMenu* getSubmenu(int index) const;
    // The current entry (-1 for none): it is the one shown and ticked.
    int getCurrentIndex() const { return current_; }
    // Makes index current (and the only ticked entry); false, and nothing changes, outside the list.
    virtual bool setCurrent(int index);
    void clearCurrent();

    // What the closed menu shows: by default the current entry's title ("" for none).
    virtual std::string getDisplayText() const;

    void setFontSize(double size) { fontSize_ = size; }
    double getFontSize() const { return fontSize_; }
    virtual void setFontColor(CColor colour);
    CColor getFontColor() const { return fontColour_; }
    void setTextAlign(HoriAlign align) { align_ = align; }

    void draw(CDrawContext& context) override;

    // Opens the pop-up over the window (the frame's overlay); false without a frame or entries.
    bool popup();
    bool isPopupOpen() const { return popupOpen_; }
    // A left click opens the pop-up.
    bool onMouseDown(const Event& event) override;

protected:
    // The pop-up closed: index of holder (this menu or one of its submenus) was chosen, or nothing
    // (holder null). By default the choice becomes current and the listener hears valueChanged
    // between a begin and an end of edit (a submenu's choice goes to the submenu's listener); then,
    // chosen or not, the listener hears controlTouched.
    virtual void popupClosed(COptionMenu* holder, int index);

    std::uint64_t drawnState() const override;

    std::vector<Entry> entries_;
    int current_ = -1;
    bool popupOpen_ = false;
    double fontSize_ = 11;
    CColor fontColour_ = kWhiteCColor;
    HoriAlign align_ = HoriAlign::Center;
};

}  // namespace gui
