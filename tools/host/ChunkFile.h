// Plug-in state on disk for the command-line host: raw chunk files (the bytes effGetChunk hands out,
// as they are) and the chunk inside a standard .fxp program file of the opaque-chunk kind (read and
// checked by VstPresetFile_c).
//
// Threads: UI thread (file I/O).
#pragma once

#include <string>
#include <vector>

class ChunkFile_c {
public:
    static constexpr long long kMaxBytes = 100LL * 1024 * 1024;  // larger files are refused

    // The whole file; false with error set when it is missing, unreadable, empty or too large.
    static bool read(const std::string& path, std::vector<unsigned char>& bytes, std::string& error);
    // Writes the bytes through "PATH.part", renamed to PATH once complete; false with error set.
    static bool write(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error);
    // The chunk of an .fxp file of the opaque-chunk kind ("FPCh"); false with error set for another
    // kind of file or one VstPresetFile_c rejects. name receives the program name field.
    static bool readFxp(const std::string& path, std::vector<unsigned char>& chunk, std::string& name,
                        std::string& error);
};
