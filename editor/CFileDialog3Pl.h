// An invisible button that asks for a file (the preset import and export): a press starts the file
// dialog and returns at once; the answer comes in a later idle pass of the synth (which polls its
// dialog children), and a chosen path becomes the control's text and goes to the listener. With Alt
// and Shift held, an alternative action set on the button is sent to the synth instead. When the
// button is gone before the answer (the editor closed), the chosen path goes to the synth's entry of
// the button's tag all the same: the file the user chose is still loaded or saved. UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "editor/CControlPl.h"

class EditorSynth_c;
class FileDialog_c;

class CFileDialog3Pl : public CControlPl {
public:
    static constexpr int kMaxPatterns = 16;
    enum Mode : int { kOpen = 0, kSave = 1 };

    CFileDialog3Pl(const gui::CRect& size, gui::CControlListener* listener, int tag, EditorSynth_c* synth);
    ~CFileDialog3Pl() override;

    void setTitle(const std::string& title) { title_ = title; }
    // The filter's description ("Standard FXP format") and its first pattern ("*.fxp").
    void setFilter(const std::string& description, const std::string& pattern);
    // Further patterns, up to 16 in all; false beyond.
    bool addPattern(const std::string& pattern);
    // The name under which the dialog remembers its last folder.
    void setRegistryName(const std::string& name) { registryName_ = name; }
    void setMode(int mode) { mode_ = mode == kSave ? kSave : kOpen; }
    // The action of Alt+Shift-clicks (action < 0: none).
    void setAltAction(int action, int a, int b);

    const std::string& getTitle() const { return title_; }
    const std::string& getFilterDescription() const { return description_; }
    const std::vector<std::string>& getFilterPatterns() const { return patterns_; }
    const std::string& getRegistryName() const { return registryName_; }
    int getMode() const { return mode_; }

    // Starts the dialog; false while this button's dialog is open.
    bool openDialog();
    bool isDialogOpen() const;

    bool onMouseDown(const gui::Event& event) override;
    void draw(gui::CDrawContext&) override {}

private:
    // What the running dialog answers to: this button, or the synth once the button is gone.
    struct Pending {
        CFileDialog3Pl* control = nullptr;
        EditorSynth_c* synth = nullptr;
        int tag = -1;
    };
    void answered(const std::string& path);

    EditorSynth_c* synth_;
    std::string title_ = "File Dialog";
    std::string description_ = "Any File";
    std::vector<std::string> patterns_;
    std::string registryName_ = "FileDialog";
    int mode_ = kOpen;
    int altAction_ = -1, altA_ = 0, altB_ = 0;
    std::unique_ptr<FileDialog_c> dialog_;
    std::shared_ptr<Pending> pending_;
};
