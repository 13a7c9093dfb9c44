// The habits of one Linux VST 2.4 host towards a plug-in's editor: who creates and maps which window,
// when the editor's rectangle is asked for, how often and from which thread the editor is idled, how
// keys reach the plug-in and in which order the windows go away. EditorWindow_c plays any of them;
// forMode() gives the habits of the hosts we know. Plain data, any thread.
#pragma once

#include <optional>
#include <string>

enum class HostMode { Plain, Ardour, Reaper, Juce, Bitwig, NoIdle };

// How a host passes keys on to the editor.
enum class KeyForwarding {
    HostKeeps,    // keys stay with the host (Ardour: "keypress forwarding to linuxVSTs unsupported"; Bitwig)
    Synthetic,    // synthetic KeyPress/KeyRelease events sent to the parent's first child (REAPER), with an
                  // empty event mask: they reach its owner whatever it selects
    EditKeyDown,  // effEditKeyDown / effEditKeyUp (JUCE hosts)
};

struct HostBehaviour_c {
    HostMode mode = HostMode::Plain;

    // Windows. The parent handed to effEditOpen is either a child of a top-level window the host
    // shows, or a window of its own on the root (Ardour's XCreateSimpleWindow, 1 x 1, resized later).
    bool parentOnRoot = false;
    bool reparentAfterOpen = false;     // REAPER: the parent moves into a new top-level after effEditOpen
    bool passDisplay = false;           // effEditOpen's value is a Display* of the host's own X connection
    bool mapChildOnCreate = false;      // REAPER: SubstructureNotify on the parent, map on CreateNotify
    bool mapChildFromQuery = false;     // JUCE: QueryTree after open, map the first child ...
    bool requireXembedMapped = false;   // ... only when its _XEMBED_INFO has the mapped flag (or none)
    bool destroyParentBeforeClose = false;  // Bitwig: the parent dies before effEditClose

    // Size.
    bool rectBeforeOpen = true;
    bool rectAfterOpen = false;
    int rectDelayMs = 0;                // wait between effEditOpen and the effEditGetRect after it (Ardour: 100)
    bool canDoSizeWindow = true;        // answer to canDo "sizeWindow"; audioMasterSizeWindow is honoured either way

    // Idle. Every idle tick sends effEditIdle (and effIdle when sendEffIdle); the interval is drawn
    // from [idleMinMs, idleMaxMs] each time. idleMinMs = 0 means the host never idles the editor.
    int idleMinMs = 40;
    int idleMaxMs = 40;
    bool sendEffIdle = false;           // REAPER sends effIdle (53) along with effEditIdle (19)
    bool idleBeforeOpen = false;        // Ardour may idle an editor that is not open yet
    bool ownGuiThread = false;          // Ardour: the editor lives on a GUI thread that did not load the plug-in

    KeyForwarding keys = KeyForwarding::EditKeyDown;

    bool idles() const { return idleMinMs > 0; }

    static HostBehaviour_c forMode(HostMode mode);
    static const char* name(HostMode mode);
    // "ardour", "reaper", "juce", "bitwig", "noidle", "plain"; nothing for an unknown name.
    static std::optional<HostMode> parse(const std::string& text);
    static const char* modeNames();  // "ardour|reaper|juce|bitwig|noidle|plain"
};
