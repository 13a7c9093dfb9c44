/*
 * Runs one file dialog per button and routes its answer through a shared Pending record:
 * openDialog points the record at this button, and the destructor or a new dialog points it away,
 * so a late answer goes to the synth by tag instead of to a destroyed button. The press never
 * starts a gesture of the base, so no begin or end of edit is sent.
 */
#include "editor/CFileDialog3Pl.h"

#include "editor/EditorSynth.h"
#include "platform/FileDialog.h"

CFileDialog3Pl::CFileDialog3Pl(const gui::CRect& size, gui::CControlListener* listener, int tag, EditorSynth_c* synth)
    : CControlPl(size, listener, tag, kPlain), synth_(synth) {
    // The control is text-carrying: the chosen path becomes its result, which is read through
    // getText.
    setCarriesText(true);
}

// A dialog still open lives on by itself (its child holds it) and answers to the synth.
CFileDialog3Pl::~CFileDialog3Pl() {
    if (pending_) pending_->control = nullptr;
}

void CFileDialog3Pl::setFilter(const std::string& description, const std::string& pattern) {
    description_ = description;
    // This replaces every earlier pattern; the 16-pattern limit in addPattern counts this first
    // one.
    patterns_.assign(1, pattern);
}

bool CFileDialog3Pl::addPattern(const std::string& pattern) {
    if (static_cast<int>(patterns_.size()) >= kMaxPatterns) return false;
    patterns_.push_back(pattern);
    return true;
}

void CFileDialog3Pl::setAltAction(int action, int a, int b) {
    altAction_ = action;
    altA_ = a;
    altB_ = b;
}

bool CFileDialog3Pl::isDialogOpen() const { return dialog_ && dialog_->isOpen(); }

bool CFileDialog3Pl::openDialog() {
    if (isDialogOpen()) return false;
    if (!dialog_) dialog_ = std::make_unique<FileDialog_c>();
    dialog_->setTitle(title_);
    dialog_->setFilter(description_, patterns_.empty() ? std::string("*.*") : patterns_[0]);
    for (std::size_t i = 1; i < patterns_.size(); ++i) dialog_->addPattern(patterns_[i]);
    dialog_->setMode(mode_ == kSave ? FileDialog_c::kSave : FileDialog_c::kOpen);
    dialog_->setRegistryName(registryName_);
    // Until a folder is remembered, the dialog opens where the presets are (not in the host's folder).
    dialog_->setDefaultFolder(synth_ != nullptr ? synth_->presetFolder() : std::string());
    // The record of an earlier dialog is cut loose, so that dialog's answer cannot reach this
    // button.
    if (pending_) pending_->control = nullptr;
    pending_ = std::make_shared<Pending>();
    pending_->control = this;
    pending_->synth = synth_;
    pending_->tag = getTag();
    const void* owner = synth_ != nullptr ? synth_->dialogOwner() : nullptr;
    // The callback holds its own share of the record, which keeps the record alive after the
    // button is gone.
    return dialog_->start(owner, [pending = pending_](const std::string& path) {
        if (pending->control != nullptr)
            pending->control->answered(path);
        else if (pending->synth != nullptr && !path.empty())
            pending->synth->setParameterFromText(pending->tag, path.c_str());
    });
}

void CFileDialog3Pl::answered(const std::string& path) {
    if (path.empty()) return;  // cancelled: nothing is sent
    storeText(path);
    // The text is stored before the notification, so the listener finds the path when it reads the
    // text.
    valueChanged();
}

bool CFileDialog3Pl::onMouseDown(const gui::Event& event) {
    const std::uint32_t both = gui::kAlt | gui::kShift;
    if (altAction_ >= 0 && (event.buttons & both) == both) {
        if (synth_ != nullptr) synth_->handleEditorAction(altAction_, altA_, altB_, nullptr);
        return false;
    }
    openDialog();
    return false;
}
