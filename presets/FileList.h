// A list of up to 128 names from one folder: its sub-folders (folders mode) or its files whose
// extension matches the filter list. Names are sorted without case; the list may show them with an
// extension cut ("FXP" for preset files) while it keeps each file's real name, so the path of an
// entry is right whatever the case of its extension on disk.
//
// Threads: UI/host thread only (file I/O).
#pragma once

#include <string>
#include <vector>

class FileList_c {
public:
    static constexpr int kCapacity = 128;
    static constexpr int kMaxName = 320;        // names of 320 characters or more are not listed
    static constexpr int kMaxExtensions = 16;
    static constexpr int kNotFound = -3;
    static constexpr int kEmptyPath = -4;
    static constexpr const char* kEmptyName = "empty";

    FileList_c() = default;

    // Adds an extension to the filter list (compared without case; at most 16).
    void addExtension(const std::string& extension);
    // The extension cut from the names shown ("" for none).
    void setCutExtension(const std::string& extension) { cutExtension_ = extension; }

    // Stores the folder, drops the old names and lists the folder. Returns the count.
    int scanFolder(const std::string& folder, bool foldersMode);
    // folder + '/' + the entry's real name; false for an index outside the list.
    bool getEntryPath(int index, std::string& path) const;
    // The name shown for the entry ("empty" outside the list).
    std::string getEntryName(int index) const;
    // foldersMode: rescans from the folder of the folder of path and looks for the name of path's
    // folder; otherwise rescans from path's folder and looks for path's file name without extension.
    // Compared without case; the last match wins, unless an entry's real name equals the name exactly.
    // The index, kNotFound or kEmptyPath.
    int findEntry(const std::string& path, bool foldersMode);

    int getCount() const { return static_cast<int>(names_.size()); }
    const std::string& getFolder() const { return folder_; }
    bool isFoldersMode() const { return foldersMode_; }

private:
    bool matchesFilter(const std::string& name) const;

    struct Entry {
        std::string shown;  // the name in the list (extension cut)
        std::string real;   // the name on disk
    };
    std::string folder_;
    bool foldersMode_ = false;
    std::vector<std::string> extensions_;
    std::string cutExtension_;
    std::vector<Entry> names_;
};
