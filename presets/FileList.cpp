/*
 * Lists a folder's sub-folders, or its files with a matching extension, sorted without case and
 * cut to kCapacity. scanFolder replaces the stored folder, mode and names on every call, even a
 * failing one. getEntryPath and getEntryName then read entries by index. findEntry rescans before
 * it looks a path up, so it replaces the list too.
 */
#include "presets/FileList.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/AudioThread.h"
#include "presets/Disk.h"

void FileList_c::addExtension(const std::string& extension) {
    // Extensions past kMaxExtensions are dropped without notice.
    if (static_cast<int>(extensions_.size()) < kMaxExtensions) extensions_.push_back(extension);
}

bool FileList_c::matchesFilter(const std::string& name) const {
    const std::size_t dot = name.rfind('.');
    // A name without a dot never matches, and "a." has an empty extension.
    if (dot == std::string::npos) return false;
    const std::string extension = name.substr(dot + 1);
    for (const std::string& e : extensions_) {
        if (Disk_c::equalNoCase(e, extension)) return true;
    }
    return false;
}

int FileList_c::scanFolder(const std::string& folder, bool foldersMode) {
    folder_ = folder;
    foldersMode_ = foldersMode;
    names_.clear();
    // The state is reset before these checks, so a refused or failing scan leaves an empty list
    // for the new folder.
    if (!Disk_c::usablePath(folder) || platform::refuseOnAudioThread("scanning a folder")) return 0;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return 0;
    // Every matching name is collected and sorted before the list is cut to its capacity: the
    // directory's own order is arbitrary here, so a folder of more than 128 files always lists the
    // first 128 by name.
    std::vector<Entry> found;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.empty() || name == "." || name == ".." || static_cast<int>(name.size()) >= kMaxName) continue;
        std::string full;
        if (!Disk_c::join(folder, name, full)) continue;
        struct stat st {};
        // stat follows symbolic links, so a link is listed as whatever it points to.
        if (::stat(full.c_str(), &st) != 0) continue;
        if (foldersMode) {
            // Hidden folders, whose names start with '.', are left out; hidden files are not.
            if (!S_ISDIR(st.st_mode) || name[0] == '.') continue;
        } else if (!S_ISREG(st.st_mode) || !matchesFilter(name)) {
            continue;
        }
        found.push_back({name, name});
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
        const int c = Disk_c::compareNoCase(a.real, b.real);
        return c != 0 ? c < 0 : a.real < b.real;  // names equal but for case: a fixed order
    });
    if (static_cast<int>(found.size()) > kCapacity) found.resize(kCapacity);
    if (!cutExtension_.empty()) {
        // Each name is cut at its last '.', whatever the text of cutExtension_; an entry whose
        // shown name ends up empty reads back as kEmptyName.
        for (Entry& e : found) e.shown = Disk_c::withoutExtension(e.real);
    }
    names_ = std::move(found);
    return getCount();
}

bool FileList_c::getEntryPath(int index, std::string& path) const {
    if (index < 0 || index >= getCount() || names_[static_cast<std::size_t>(index)].real.empty()) return false;
    return Disk_c::join(folder_, names_[static_cast<std::size_t>(index)].real, path);
}

std::string FileList_c::getEntryName(int index) const {
    if (index < 0 || index >= getCount() || names_[static_cast<std::size_t>(index)].shown.empty()) return kEmptyName;
    return names_[static_cast<std::size_t>(index)].shown;
}

int FileList_c::findEntry(const std::string& path, bool foldersMode) {
    if (path.empty()) return kEmptyPath;
    std::string wanted;
    std::string exact;
    if (foldersMode) {
        const std::string folder = Disk_c::folderOf(path);
        // For "/a/b/c" the folder is "/a/b", so "/a" is scanned and "b" is looked for.
        scanFolder(Disk_c::folderOf(folder), true);
        wanted = Disk_c::lastComponent(folder);
        exact = wanted;
    } else {
        scanFolder(Disk_c::folderOf(path), false);
        exact = Disk_c::lastComponent(path);
        // For "/p/Init.FXP", "/p" is scanned, with "Init.FXP" as the exact name and "Init" as the
        // shown name to match.
        wanted = Disk_c::withoutExtension(exact);
    }
    int found = kNotFound;
    for (int i = 0; i < getCount(); ++i) {
        const Entry& e = names_[static_cast<std::size_t>(i)];
        // An exact real name ends the search at once; otherwise later case-insensitive matches
        // replace earlier ones.
        if (e.real == exact) return i;
        if (Disk_c::equalNoCase(e.shown, wanted) || Disk_c::equalNoCase(e.real, exact)) found = i;
    }
    return found;
}
